// SPDX-License-Identifier: MIT
// The module directory of a process that chooses its own before it opens a
// conversion: modules without _icv_iconvctl or _icv_iconvstr.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "icv/icv.h"

namespace {

const icv_t kFailed = reinterpret_cast<icv_t>(-1);

TEST(CApiModuleDir, SetBeforeTheFirstOpenThenFixed) {
    // A directory that is gone by the time it is listed.
    char gone[] = "/tmp/icv-module-dir-XXXXXX";
    ASSERT_NE(mkdtemp(gone), nullptr);
    ASSERT_EQ(icv_set_module_dir(gone), 0);
    rmdir(gone);
    auto visit = [](const char *, const char *, void *) { return 0; };
    errno = 0;
    EXPECT_EQ(icv_list(visit, nullptr), -1);
    EXPECT_EQ(errno, ENOENT);

    errno = 0;
    EXPECT_EQ(icv_set_module_dir(FAKE_MODULE_DIR "/FAKE@MIN.so"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_EQ(icv_set_module_dir(FAKE_MODULE_DIR "/none"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    ASSERT_EQ(icv_set_module_dir(FAKE_MODULE_DIR), 0);
    EXPECT_STREQ(icv_module_dir(), FAKE_MODULE_DIR);

    // Without _icv_iconvctl: no control requests, and no flags at open.
    icv_t cd = icv_open("MIN", "FAKE", 0);
    ASSERT_NE(cd, kFailed) << icv_last_error();
    int arg = 0;
    errno = 0;
    EXPECT_EQ(icv_control(cd, CTL_QUERY_FLAGS, &arg), -1);
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_EQ(icv_close(cd), 0);
    errno = 0;
    EXPECT_EQ(icv_open("MIN", "FAKE", FLAG_ILLEGAL_REPLACE), kFailed);
    EXPECT_EQ(errno, EINVAL);

    // Without _icv_iconvstr: open, convert, flush, close.
    size_t inlen = 3, outlen = 8;
    char out[8];
    EXPECT_EQ(icv_convert_string("MIN", "FAKE", "abc", &inlen, out, &outlen, 0), 0);
    EXPECT_EQ(inlen, 0u);
    EXPECT_EQ(std::string(out, 8 - outlen), "abc");
    inlen = 3, outlen = 2;
    errno = 0;
    EXPECT_EQ(icv_convert_string("MIN", "FAKE", "abc", &inlen, out, &outlen, 0), -1);
    EXPECT_EQ(errno, E2BIG);

    // A module whose open fails passes its errno on.
    errno = 0;
    EXPECT_EQ(icv_open("FAIL", "FAKE", 0), kFailed);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_NE(std::strstr(icv_last_error(), "FAKE"), nullptr) << icv_last_error();
    // A library without the entry points is no module.
    errno = 0;
    EXPECT_EQ(icv_open("EMPTY", "FAKE", 0), kFailed);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(std::strstr(icv_last_error(), "FAKE@EMPTY.so"), nullptr) << icv_last_error();

    errno = 0;
    EXPECT_EQ(icv_set_module_dir(BUILD_MODULE_DIR), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_STREQ(icv_module_dir(), FAKE_MODULE_DIR);
}

TEST(CApiModuleDir, ListsTheDirectorySet) {
    ASSERT_EQ(icv_set_module_dir(FAKE_MODULE_DIR), 0);
    int n = 0;
    auto count = [](const char *, const char *, void *arg) {
        ++*static_cast<int *>(arg);
        return 0;
    };
    EXPECT_EQ(icv_list(count, &n), 0);
    EXPECT_GE(n, 4);
}

// icv_list copies the directory's name under the lock: while other threads
// set the directory back and forth (allowed before any open), every listing
// is the whole of one directory or of the other, never a torn name.  The two
// names differ in length, so that each change reallocates the string that
// an unlocked reader would be reading.
TEST(CApiModuleDir, ListingWhileTheDirectoryIsSet) {
    const std::string fake = FAKE_MODULE_DIR;
    const std::string real =
        std::string(BUILD_MODULE_DIR) + "/./././././././././././././././././././.";
    ASSERT_EQ(icv_set_module_dir(fake.c_str()), 0);
    auto count = [](const char *, const char *, void *arg) {
        ++*static_cast<int *>(arg);
        return 0;
    };
    int fake_count = 0, real_count = 0;
    ASSERT_EQ(icv_list(count, &fake_count), 0);
    ASSERT_EQ(icv_set_module_dir(real.c_str()), 0);
    ASSERT_EQ(icv_list(count, &real_count), 0);
    ASSERT_NE(fake_count, real_count);

    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 4000; ++i) icv_set_module_dir((i % 2 ? fake : real).c_str());
        done = true;
    });
    int listings = 0;
    while (!done || listings < 50) {
        int n = 0;
        ASSERT_EQ(icv_list(count, &n), 0) << std::strerror(errno);
        ASSERT_TRUE(n == fake_count || n == real_count) << n;
        ++listings;
    }
    setter.join();
}

}  // namespace
