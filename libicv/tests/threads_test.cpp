// SPDX-License-Identifier: MIT
// Distinct handles from 8 threads at once (run under ThreadSanitizer by the
// tsan preset): each converts the same text in chunks of its own size and
// must get the bytes of a single call; failed opens keep their messages apart.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "icv/icv.h"

namespace {

const icv_t kFailed = reinterpret_cast<icv_t>(-1);

std::string convert_in_chunks(icv_t cd, const std::string &text, size_t chunk) {
    std::string result;
    char out[64];
    size_t take = chunk;
    for (size_t at = 0; at < text.size();) {
        std::string piece = text.substr(at, take);
        char *ip = piece.data();
        size_t il = piece.size();
        char *op = out;
        size_t ol = sizeof out;
        size_t r = icv_convert(cd, &ip, &il, &op, &ol);
        result.append(out, sizeof out - ol);
        if (r == static_cast<size_t>(-1) && errno != E2BIG && errno != EINVAL) return "error";
        at += piece.size() - il;
        // A character cut by the chunk's end comes again with more bytes.
        take = il == piece.size() ? take + 1 : chunk;
    }
    char *op = out;
    size_t ol = sizeof out;
    icv_convert(cd, nullptr, nullptr, &op, &ol);
    result.append(out, sizeof out - ol);
    return result;
}

TEST(CApiThreads, DistinctHandlesConvertAtOnce) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "A\xB0\xA1\x81\x30\x81\x30z";  // 1, 2 and 4 bytes
    icv_t one = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(one, kFailed);
    const std::string expected = convert_in_chunks(one, text, text.size());
    icv_close(one);

    constexpr int kThreads = 8;
    std::vector<std::string> got(kThreads), errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
                if (cd == kFailed) {
                    got[t] = icv_last_error();
                    return;
                }
                got[t] = convert_in_chunks(cd, text, static_cast<size_t>(t + 1 + round));
                icv_close(cd);
                std::string to = "NONE" + std::to_string(t);
                if (icv_open(to.c_str(), "GB18030", 0) == kFailed) errors[t] = icv_last_error();
                if (got[t] != expected) return;
            }
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(got[t], expected) << "thread " << t;
        EXPECT_NE(errors[t].find("GB18030@NONE" + std::to_string(t) + ".so"), std::string::npos)
            << errors[t];
    }
}

// The handle table grows while other threads convert through it, and a
// handle just closed is refused while its slot goes to other threads.
TEST(CApiThreads, HandleTableGrowsUnderConversions) {
    const std::string text = "A\xB0\xA1\x81\x30\x81\x30z";
    constexpr int kThreads = 8, kHeld = 6;
    std::vector<int> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                icv_t held[kHeld];
                for (icv_t &cd : held) cd = icv_open("UCS-4BE", "GB18030", 0);
                for (icv_t cd : held)
                    if (cd == kFailed || convert_in_chunks(cd, text, 3).size() != 16) ++failures[t];
                for (icv_t cd : held) {
                    if (icv_close(cd) != 0) ++failures[t];
                    errno = 0;
                    if (icv_close(cd) != -1 || errno != EBADF) ++failures[t];
                }
            }
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
