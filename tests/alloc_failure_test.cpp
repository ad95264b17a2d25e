// SPDX-License-Identifier: MIT
// Allocation failures and leaks.
//
// This program replaces the process heap's malloc, calloc, realloc and free
// with thin wrappers around the C library's own, so that a test can make the
// n-th calloc or malloc of the calling thread fail and count what is still
// allocated afterwards.  The modules are loaded with dlopen and take these
// wrappers like every other library in the process.  Sanitizer runtimes
// replace the heap themselves; under them the wrappers are left out and the
// failure tests skip, while the open/convert/close cycles still run and
// LeakSanitizer checks them at exit.
//
// ICV_ALLOC_CYCLES sets the number of open/convert/close cycles (default
// 10000; fuzz/leak_check.sh runs a million).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ICV_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ICV_HEAP_SANITIZED 1
#endif
#endif

namespace {

// What the wrappers do for the current thread.  Plain thread-local data: the
// wrappers must not allocate.
struct HeapWatch {
    bool on = false;
    long mallocs = 0;      // malloc calls (realloc of null included) while on
    long callocs = 0;      // calloc calls while on
    long fail_malloc = 0;  // this malloc call fails (1 = the first); 0 never
    long fail_calloc = 0;
    long live = 0;  // blocks allocated minus blocks freed while on
};
thread_local HeapWatch watch;

}  // namespace

#ifndef ICV_HEAP_SANITIZED
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t n) noexcept {
    if (watch.on) {
        if (++watch.mallocs == watch.fail_malloc) {
            errno = ENOMEM;
            return nullptr;
        }
        void *p = __libc_malloc(n);
        if (p) ++watch.live;
        return p;
    }
    return __libc_malloc(n);
}

void *calloc(size_t count, size_t n) noexcept {
    if (watch.on) {
        if (++watch.callocs == watch.fail_calloc) {
            errno = ENOMEM;
            return nullptr;
        }
        void *p = __libc_calloc(count, n);
        if (p) ++watch.live;
        return p;
    }
    return __libc_calloc(count, n);
}

void *realloc(void *p, size_t n) noexcept {
    if (p == nullptr) return malloc(n);
    return __libc_realloc(p, n);
}

void free(void *p) noexcept {
    if (watch.on && p != nullptr) --watch.live;
    __libc_free(p);
}
}
#endif

namespace {

using icvtest::Module;

const auto kFailed = reinterpret_cast<void *>(-1);
using icvtest::kFail;

// Watches the heap of this thread for the length of a scope.  Nothing in the
// scope may use gtest's assertions (they allocate).
class Watched {
public:
    explicit Watched(long fail_calloc = 0, long fail_malloc = 0) {
        watch = HeapWatch{};
        watch.fail_calloc = fail_calloc;
        watch.fail_malloc = fail_malloc;
        watch.on = true;
    }
    ~Watched() { watch.on = false; }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;
};

// The first open of a process, and its first failing dlopen of the
// transliteration library (absent here), set up loader state that stays: the
// thread's last dlopen error, which each failing dlopen replaces.  Counting
// starts after them, and nothing asks for the error (dlerror), so each counted
// region starts and ends with one such message held by the loader.
void warm_up(const Module &m) {
    for (int i = 0; i < 2; ++i) {
        void *cd = m.open();
        ASSERT_NE(cd, kFailed);
        m.close(cd);
    }
}

// Whether a failing calloc here reaches the module's calloc.
bool heap_is_replaceable(const Module &m) {
#ifdef ICV_HEAP_SANITIZED
    (void)m;
    return false;
#else
    void *cd;
    {
        Watched w(1, 0);
        cd = m.open();
    }
    if (cd != kFailed) {
        m.close(cd);
        return false;
    }
    return true;
#endif
}

#define REQUIRE_REPLACEABLE_HEAP(m)                                                             \
    do {                                                                                        \
        warm_up(m);                                                                             \
        if (!heap_is_replaceable(m))                                                            \
            GTEST_SKIP() << "the heap is replaced by a sanitizer or cannot be interposed here"; \
    } while (0)

struct OpenOutcome {
    void *cd;
    int error;
    long live;
    long mallocs;
    long callocs;
};

OpenOutcome open_with(const Module &m, bool attr, long fail_calloc, long fail_malloc) {
    OpenOutcome o{};
    {
        Watched w(fail_calloc, fail_malloc);
        errno = 0;
        o.cd = attr ? m.open_attr(FLAG_ILLEGAL_REPLACE, nullptr) : m.open();
        o.error = errno;
        o.live = watch.live;
        o.mallocs = watch.mallocs;
        o.callocs = watch.callocs;
    }
    return o;
}

class AllocFailure : public ::testing::TestWithParam<bool> {};

TEST_P(AllocFailure, StateCallocFailingGivesEnomemAndLeavesNothing) {
    const bool reverse = GetParam();
    const Module &m = reverse ? icvtest::ucs4be_to_gb18030() : icvtest::gb18030_to_ucs4be();
    REQUIRE_REPLACEABLE_HEAP(m);
    for (bool attr : {false, true}) {
        OpenOutcome o = open_with(m, attr, 1, 0);
        EXPECT_EQ(o.cd, kFailed);
        EXPECT_EQ(o.error, ENOMEM);
        EXPECT_EQ(o.live, 0) << "blocks left allocated";
        EXPECT_EQ(o.mallocs, 0) << "a failed state allocation goes no further";
    }
}

TEST_P(AllocFailure, Ucs4PrivateDataMallocFailingGivesEnomemAndLeavesNothing) {
    const bool reverse = GetParam();
    const Module &m = reverse ? icvtest::ucs4be_to_gb18030() : icvtest::gb18030_to_ucs4be();
    REQUIRE_REPLACEABLE_HEAP(m);
    for (bool attr : {false, true}) {
        OpenOutcome o = open_with(m, attr, 0, 1);
        EXPECT_EQ(o.cd, kFailed);
        EXPECT_EQ(o.error, ENOMEM);
        EXPECT_EQ(o.callocs, 1);
        // The state and anything the loader kept for the library that is not
        // there are released again.
        EXPECT_EQ(o.live, 0) << "blocks left allocated";
    }
}

TEST_P(AllocFailure, SuccessfulOpenAllocatesStateAndPrivateDataOnly) {
    const bool reverse = GetParam();
    const Module &m = reverse ? icvtest::ucs4be_to_gb18030() : icvtest::gb18030_to_ucs4be();
    REQUIRE_REPLACEABLE_HEAP(m);
    OpenOutcome o = open_with(m, false, 0, 0);
    ASSERT_NE(o.cd, kFailed);
    EXPECT_EQ(o.callocs, 1);
    EXPECT_EQ(o.live, 2) << "the state and the UCS-4 byte-order word";
    long live_after_close;
    {
        Watched w;
        m.close(o.cd);
        live_after_close = watch.live;
    }
    EXPECT_EQ(live_after_close, -2) << "close frees both blocks";
}

TEST_P(AllocFailure, OneShotWithFailingAllocationGivesEnomemAndLeavesSizes) {
    const bool reverse = GetParam();
    const Module &m = reverse ? icvtest::ucs4be_to_gb18030() : icvtest::gb18030_to_ucs4be();
    REQUIRE_REPLACEABLE_HEAP(m);
    const char in[] = {0, 0, 0, 0x41, 0, 0, 0x55, 0x4A};  // valid in both directions
    for (auto [fail_calloc, fail_malloc] :
         std::initializer_list<std::pair<long, long>>{{1, 0}, {0, 1}}) {
        char out[64];
        std::memset(out, 0x5A, sizeof out);
        size_t in_left = sizeof in;
        size_t out_left = sizeof out;
        size_t r;
        int err;
        long live;
        {
            Watched w(fail_calloc, fail_malloc);
            r = m.iconvstr(in, &in_left, out, &out_left, 0);
            err = errno;
            live = watch.live;
        }
        EXPECT_EQ(r, kFail);
        EXPECT_EQ(err, ENOMEM);
        EXPECT_EQ(in_left, sizeof in);
        EXPECT_EQ(out_left, sizeof out);
        EXPECT_EQ(out[0], 0x5A) << "nothing written";
        EXPECT_EQ(live, 0);
    }
}

// The engine allocates nothing while converting or flushing: a conversion
// keeps working while every allocation would fail.
TEST_P(AllocFailure, ConvertingAndFlushingAllocateNothing) {
    const bool reverse = GetParam();
    const Module &m = reverse ? icvtest::ucs4be_to_gb18030() : icvtest::gb18030_to_ucs4be();
    REQUIRE_REPLACEABLE_HEAP(m);
    void *cd = m.open_attr(FLAG_ILLEGAL_HEX | FLAG_RESTORE_ILLEGAL_HEX | FLAG_NON_ID_HEX, nullptr);
    ASSERT_NE(cd, kFailed);
    // Illegal input, an escape restored and one held across the flush.
    const icvtest::Bytes text =
        reverse
            ? icvtest::ucs4be({0x41, 0x10000, 0xD800, 'I', 'L', '-', '-', '4', '1', 'I', 'L', '-'})
            : icvtest::bytes({0x41, 0x80, 0xB0, 0xA1, 0x90, 0x30, 0x81, 0x30, 'I', 'L', '-', '-',
                              '4', '1', 'I', 'L', '-'});
    char out[1024];
    size_t r1, r2;
    long mallocs, callocs, live;
    size_t in_left = text.size();
    size_t out_left = sizeof out;
    {
        Watched w(1, 1);
        const char *in = reinterpret_cast<const char *>(text.data());
        char *o = out;
        r1 = m.iconv(cd, &in, &in_left, &o, &out_left);
        r2 = m.iconv(cd, nullptr, nullptr, &o, &out_left);
        (void)m.iconv(cd, nullptr, nullptr, nullptr, nullptr);
        mallocs = watch.mallocs;
        callocs = watch.callocs;
        live = watch.live;
    }
    m.close(cd);
    EXPECT_NE(r1, kFail);
    EXPECT_EQ(r2, 0u);
    EXPECT_EQ(in_left, 0u);
    EXPECT_GT(sizeof out - out_left, 24u);
    EXPECT_EQ(mallocs, 0);
    EXPECT_EQ(callocs, 0);
    EXPECT_EQ(live, 0);
}

INSTANTIATE_TEST_SUITE_P(BothModules, AllocFailure, ::testing::Values(false, true),
                         [](const auto &info) {
                             return info.param ? "UCS4BEtoGB18030" : "GB18030toUCS4BE";
                         });

long cycles_from_environment() {
    const char *s = std::getenv("ICV_ALLOC_CYCLES");
    long n = s ? std::strtol(s, nullptr, 10) : 0;
    return n > 0 ? n : 10000;
}

// Open, convert (with an error, a restored escape and a held one), flush and
// close, many times, in both modules and through the one-shot call: nothing
// may stay allocated.  With the heap wrappers the count of live blocks must
// come back to where it was; under LeakSanitizer the exit check does the same.
TEST(Leaks, OpenConvertCloseCyclesLeaveNothing) {
    const Module &fwd = icvtest::gb18030_to_ucs4be();
    const Module &rev = icvtest::ucs4be_to_gb18030();
    warm_up(fwd);
    warm_up(rev);
    const long cycles = cycles_from_environment();
    const icvtest::Bytes gb =
        icvtest::bytes({0x41, 0xB0, 0xA1, 0x80, 'I', 'L', '-', '-', '4', '1', 'I', 'L'});
    const icvtest::Bytes ucs =
        icvtest::ucs4be({0x41, 0x554A, 0x10000, 'N', 'I', '-', '-', '3', '0', 'N'});
    char out[512];
    long failures = 0;
    long live;
    {
        Watched w;
        for (long i = 0; i < cycles; ++i) {
            const bool reverse = i % 2;
            const Module &m = reverse ? rev : fwd;
            const icvtest::Bytes &text = reverse ? ucs : gb;
            void *cd = m.open_attr(
                i % 3 ? FLAG_ILLEGAL_HEX | FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX : 0,
                nullptr);
            if (cd == kFailed) {
                ++failures;
                continue;
            }
            const char *in = reinterpret_cast<const char *>(text.data());
            size_t in_left = text.size();
            char *o = out;
            size_t out_left = sizeof out;
            (void)m.iconv(cd, &in, &in_left, &o, &out_left);
            (void)m.iconv(cd, nullptr, nullptr, &o, &out_left);
            m.close(cd);
            in_left = text.size();
            out_left = sizeof out;
            (void)m.iconvstr(reinterpret_cast<const char *>(text.data()), &in_left, out, &out_left,
                             FLAG_ILLEGAL_REPLACE);
        }
        live = watch.live;
    }
    EXPECT_EQ(failures, 0);
#ifndef ICV_HEAP_SANITIZED
    if (heap_is_replaceable(fwd)) {
        EXPECT_EQ(live, 0) << "blocks left allocated after " << cycles << " cycles";
    }
#else
    (void)live;
#endif
}

}  // namespace
