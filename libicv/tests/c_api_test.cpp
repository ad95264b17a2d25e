// SPDX-License-Identifier: MIT
// The C API against the real modules of the build tree, found through the
// shared library's default module directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "icv/icv.h"

namespace {

// Exercises the C calls as a caller would: open a handle, convert, flush with a null input, close,
// and look at errno and icv_last_error() when something is refused. The tests open the handles
// they use themselves, so they share no handle, only constants and the process-wide module
// directory. That directory cannot change after the first open. A failed open returns the all-ones
// pointer below and not null, so results are compared with kFailed.
const icv_t kFailed = reinterpret_cast<icv_t>(-1);

// "A" and U+554A in GB18030 and in UCS-4BE.
const std::string kGb18030 = "A\xB0\xA1";
// The length 8 is needed because the bytes contain zeros: built from a plain C string, this would
// end before its first byte.
const std::string kUcs4 = std::string("\0\0\0A\0\0\x55\x4A", 8);

// The only icv_set_module_dir call in this program is one that is refused, so what is read here is
// the default, whatever order the tests run in.
TEST(CApi, DefaultModuleDirIsTheBuildTreesBesideTheLibrary) {
    EXPECT_STREQ(icv_module_dir(), BUILD_MODULE_DIR);
}

TEST(CApi, ConvertsAndFlushesLikeIconv) {
    icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(cd, kFailed) << icv_last_error();
    std::string in = kGb18030;
    char *ip = in.data();
    size_t il = in.size();
    char out[16];
    char *op = out;
    size_t ol = sizeof out;
    // The 3 input bytes are two characters, A and the pair B0 A1, and become 4 bytes each. That
    // leaves ol at 16 - 8 = 8.
    EXPECT_EQ(icv_convert(cd, &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(il, 0u);
    // A null input asks for whatever the conversion still holds back. It comes before the
    // comparison so that the output checked is the complete one.
    EXPECT_EQ(icv_convert(cd, nullptr, nullptr, &op, &ol), 0u);
    EXPECT_EQ(std::string(out, sizeof out - ol), kUcs4);
    EXPECT_EQ(icv_close(cd), 0);
}

TEST(CApi, NamesAreTakenWithoutRegardToCase) {
    icv_t cd = icv_open("ucs-4be", "gb18030", 0);
    ASSERT_NE(cd, kFailed) << icv_last_error();
    EXPECT_EQ(icv_close(cd), 0);
}

TEST(CApi, ConversionErrorsAreReportedThroughErrno) {
    icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(cd, kFailed);
    struct Case {
        std::string in;
        size_t room;
        int err;
    } cases[] = {{"A\xFF", 16, EILSEQ}, {"A\xB0", 16, EINVAL}, {"AB", 4, E2BIG}};
    // FF cannot start a character (EILSEQ), B0 is a first byte whose second is missing (EINVAL),
    // and with 4 bytes of room A fills the buffer so that B does not fit (E2BIG). Only A is
    // consumed each time, which leaves il at 1.
    for (Case &c : cases) {
        SCOPED_TRACE(c.err);
        char *ip = c.in.data();
        size_t il = c.in.size();
        std::vector<char> out(c.room);
        char *op = out.data();
        size_t ol = out.size();
        // Cleared because a successful call need not reset errno, so a value left by an earlier
        // case could pass for this one's.
        errno = 0;
        EXPECT_EQ(icv_convert(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(il, c.in.size() - 1);  // stopped after "A"
        // With all pointers null the call returns the handle to its initial state. The cases share
        // one handle, so what a failed case left behind must not reach the next.
        icv_convert(cd, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(icv_close(cd), 0);
}

TEST(CApi, FailedOpensSayWhyWithoutStopping) {
    struct Case {
        const char *to, *from;
        const char *says;
    } cases[] = {
        {"UTF-99", "GB18030", "GB18030@UTF-99.so"},
        {"UCS-4BE", "../GB18030", "invalid code set name"},
        {"", "GB18030", "invalid code set name"},
        {nullptr, "GB18030", "no code set name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        errno = 0;
        EXPECT_EQ(icv_open(c.to, c.from, 0), kFailed);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_NE(std::strstr(icv_last_error(), c.says), nullptr) << icv_last_error();
    }
}

TEST(CApi, InvalidHandlesGiveEbadf) {
    // The cast gives both list elements the type icv_t; a bare nullptr would keep the list's type
    // from being deduced.
    for (icv_t cd : {static_cast<icv_t>(nullptr), kFailed}) {
        errno = 0;
        EXPECT_EQ(icv_close(cd), -1);
        EXPECT_EQ(errno, EBADF);
        int arg = 0;
        errno = 0;
        EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, &arg), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        // These arguments are a plain reset on an open handle, so the failure can come only from
        // the handle.
        EXPECT_EQ(icv_convert(cd, nullptr, nullptr, nullptr, nullptr), static_cast<size_t>(-1));
        EXPECT_EQ(errno, EBADF);
    }
    icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(cd, kFailed);
    EXPECT_EQ(icv_close(cd), 0);
    errno = 0;
    EXPECT_EQ(icv_close(cd), -1);  // closed twice
    EXPECT_EQ(errno, EBADF);
}

// A closed handle is refused by every call, without touching freed memory
// (under ASan a read of it would stop the test), also after its slot has
// been given to new conversions, and the newer handles stay good.  Pointers
// the library never gave out are refused without being read.
TEST(CApi, ClosedAndForeignHandlesGiveEbadf) {
    icv_t old = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(old, kFailed);
    ASSERT_EQ(icv_close(old), 0);
    std::vector<icv_t> newer;
    // Even rounds close their handle again and odd rounds keep it, so 20 of the 40 stay open in
    // newer while slots are given out over and over.
    for (int i = 0; i < 40; ++i) {
        // Each open takes the slot just freed, then another.
        icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
        ASSERT_NE(cd, kFailed);
        newer.push_back(cd);
        if (i % 2 == 0) {
            ASSERT_EQ(icv_close(cd), 0);
            newer.pop_back();
        }
    }
    int stack_object = 0;
    std::vector<char> heap_object(256);
    // The last value is an open handle with its lowest bit flipped. A lookup that ignored that bit
    // would accept it and, at icv_close below, close newer.front().
    for (icv_t bad :
         {old, reinterpret_cast<icv_t>(&stack_object), reinterpret_cast<icv_t>(heap_object.data()),
          reinterpret_cast<icv_t>(reinterpret_cast<uintptr_t>(newer.front()) ^ 1)}) {
        char in[] = "A";
        char *ip = in;
        size_t ileft = 1;
        char out[8];
        char *op = out;
        size_t oleft = sizeof out;
        errno = 0;
        EXPECT_EQ(icv_convert(bad, &ip, &ileft, &op, &oleft), static_cast<size_t>(-1));
        EXPECT_EQ(errno, EBADF);
        // A refused call must leave the caller's counts alone: the one input byte is still unread.
        EXPECT_EQ(ileft, 1u);
        int arg = 0;
        errno = 0;
        EXPECT_EQ(icv_control(bad, CTL_QUERY_FLAGS, &arg), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(icv_close(bad), -1);
        EXPECT_EQ(errno, EBADF);
    }
    // Closing these only now shows that the refused calls above neither closed nor disturbed an
    // open handle.
    for (icv_t cd : newer) {
        char in[] = "A";
        char *ip = in;
        size_t ileft = 1;
        char out[8];
        char *op = out;
        size_t oleft = sizeof out;
        EXPECT_EQ(icv_convert(cd, &ip, &ileft, &op, &oleft), 0u);
        // Only 4 bytes are compared, since the rest of out was not written and has no defined
        // value.
        EXPECT_EQ(std::string(out, 4), std::string("\0\0\0A", 4));
        EXPECT_EQ(icv_close(cd), 0);
    }
}

// The suffixes of icvconv's -t: //IGNORE and //TRANSLIT add their bits.
TEST(CApi, TargetSuffixesAddTheirPolicy) {
    struct Case {
        const char *to;
        int bits;
    } cases[] = {
        {"UCS-4BE//IGNORE", FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD},
        {"ucs-4be//translit", FLAG_TRANSLITERATE},
        {"UCS-4BE//TRANSLIT//IGNORE",
         FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD | FLAG_TRANSLITERATE},
        {"UCS-4BE//", 0},
    };
    for (const Case &c : cases) {
        // Opening with a flag of its own shows that suffix bits are added to the argument and do
        // not replace it. A bare // adds nothing, so there only FLAG_ILLEGAL_HEX comes back.
        icv_t cd = icv_open(c.to, "GB18030", FLAG_ILLEGAL_HEX);
        ASSERT_NE(cd, kFailed) << c.to << ": " << icv_last_error();
        int flags = 0;
        EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, &flags), 0);
        EXPECT_EQ(flags, c.bits | FLAG_ILLEGAL_HEX) << c.to;
        EXPECT_EQ(icv_close(cd), 0);
    }
    // Under //IGNORE, illegal input is dropped.
    char in[] =
        "A\x80"
        "B";
    // Three bytes, without the terminating NUL. The literal is in two pieces because \x80B would
    // be read as a single hex escape.
    size_t inlen = 3;
    char out[16];
    size_t outlen = sizeof out;
    icv_t cd = icv_open("UCS-4BE//IGNORE", "GB18030", 0);
    ASSERT_NE(cd, kFailed);
    char *ip = in;
    char *op = out;
    EXPECT_EQ(icv_convert(cd, &ip, &inlen, &op, &outlen), 0u);
    // A and B give 4 bytes each and the 80 between them gives none, so op ends 8 bytes into out.
    EXPECT_EQ(std::string(out, op), std::string("\0\0\0A\0\0\0B", 8));
    EXPECT_EQ(icv_close(cd), 0);

    errno = 0;
    EXPECT_EQ(icv_open("UCS-4BE//FOO", "GB18030", 0), kFailed);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_STREQ(icv_last_error(),
                 "unknown suffix '//FOO' in 'UCS-4BE//FOO' (//IGNORE or //TRANSLIT)");
}

TEST(CApi, ControlRequestsReachTheModule) {
    icv_t cd = icv_open("UCS-4BE", "GB18030", FLAG_ILLEGAL_REPLACE);
    ASSERT_NE(cd, kFailed);
    int arg = 0;
    EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, &arg), 0);
    EXPECT_EQ(arg, FLAG_ILLEGAL_REPLACE);
    // For a change request arg carries the new setting in, 1 for on; for a query it carries the
    // flags out. The change adds the discard bits and keeps the replace flag from the open.
    arg = 1;
    EXPECT_EQ(icv_control(cd, CTL_CHANGE_DISCARD, &arg), 0);
    EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, &arg), 0);
    EXPECT_EQ(arg, FLAG_ILLEGAL_REPLACE | FLAG_DISCARD_PAIR);
    // An unknown request number gives ENOTSUP, while a known request with a null argument gives
    // EINVAL below, so callers can tell the two apart.
    for (int request : {0, 8, -1}) {
        errno = 0;
        EXPECT_EQ(icv_control(cd, request, &arg), -1);
        EXPECT_EQ(errno, ENOTSUP);
    }
    errno = 0;
    EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(icv_close(cd), 0);
}

TEST(CApi, ConvertStringKeepsTheOneShotContract) {
    struct Case {
        std::string in;
        int flags;
        int result;
        size_t in_left;
        std::string out;
    } cases[] = {
        {kGb18030, 0, 0, 0, kUcs4},
        {std::string("A\0B", 3), 0, 0, 2, std::string("\0\0\0A", 4)},
        {std::string("A\0B", 3), FLAG_SKIP_NUL, 0, 0, std::string("\0\0\0A\0\0\0B", 8)},
        {"A\xB0", 0, -1, 1, std::string("\0\0\0A", 4)},
        {"A\xB0", FLAG_ILLEGAL_REPLACE | FLAG_ILLEGAL_HEX, 0, 0, std::string("\0\0\0A\0\0\0?", 8)},
    };
    // Without FLAG_SKIP_NUL the conversion of A, NUL, B ends successfully before the NUL, leaving
    // 2 bytes. With the flag the NUL is passed over without output and B follows. A cut character
    // fails with 1 byte left, unless it is replaced; with both the replace and hex flags set the
    // result is a question mark.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        size_t inlen = c.in.size();
        char out[32];
        size_t outlen = sizeof out;
        EXPECT_EQ(
            icv_convert_string("UCS-4BE", "GB18030", c.in.data(), &inlen, out, &outlen, c.flags),
            c.result);
        EXPECT_EQ(inlen, c.in_left);
        EXPECT_EQ(std::string(out, sizeof out - outlen), c.out);
    }
    size_t inlen = 2, outlen = 8;
    char out[8];
    errno = 0;
    // The handle is opened inside the call, so a missing module shows up as its -1, with the same
    // errno and message as a failed icv_open.
    EXPECT_EQ(icv_convert_string("NOPE", "GB18030", "AB", &inlen, out, &outlen, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(std::strstr(icv_last_error(), "GB18030@NOPE.so"), nullptr) << icv_last_error();
}

TEST(CApi, ListsTheModuleDirectoryAndStopsWhereAVisitSays) {
    std::vector<std::pair<std::string, std::string>> seen;
    // It captures nothing, as a C callback requires; seen arrives through arg and is named here
    // only for its type. Returning 0 asks for the next pair.
    auto collect = [](const char *from, const char *to, void *arg) {
        static_cast<decltype(seen) *>(arg)->emplace_back(from, to);
        return 0;
    };
    EXPECT_EQ(icv_list(collect, &seen), 0);
    std::vector<std::pair<std::string, std::string>> expected = {{"GB18030", "UCS-4BE"},
                                                                 {"UCS-4BE", "GB18030"}};
    // The pairs are searched for one by one, so neither the order of the listing nor further
    // modules in the directory matter.
    for (const auto &pair : expected)
        EXPECT_NE(std::find(seen.begin(), seen.end(), pair), seen.end()) << pair.first;
    int visits = 0;
    auto stop = [](const char *, const char *, void *arg) {
        // The first visit returns 1 + 40 = 41. A nonzero value ends the listing and becomes the
        // result of icv_list; a second visit would have made it 42.
        return ++*static_cast<int *>(arg) + 40;
    };
    EXPECT_EQ(icv_list(stop, &visits), 41);
    EXPECT_EQ(visits, 1);
}

TEST(CApi, ModuleDirIsFixedOnceAConversionWasOpened) {
    icv_t cd = icv_open("UCS-4BE", "GB18030", 0);
    ASSERT_NE(cd, kFailed);
    icv_close(cd);
    errno = 0;
    // The root directory exists, so the refusal is not about the path. It holds although the
    // handle is already closed: having opened one is enough.
    EXPECT_EQ(icv_set_module_dir("/"), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_STREQ(icv_module_dir(), BUILD_MODULE_DIR);
}

TEST(CApi, VersionIsTheProjects) { EXPECT_STREQ(icv_version(), PROJECT_VERSION_TEXT); }

}  // namespace
