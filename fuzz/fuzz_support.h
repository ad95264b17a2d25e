/* SPDX-License-Identifier: MIT */
// Helpers shared by the fuzz targets: a small deterministic random source for
// call schedules, buffers whose bytes outside the given room are guarded,
// exact-size copies of input chunks (so that a read past the count is seen by
// AddressSanitizer), one checked conversion call, and the failure report.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/types.h>

#include "fuzz/conversion_model.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ICV_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ICV_FUZZ_ASAN 1
#endif
#ifdef ICV_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define ICV_POISON(p, n) __asan_poison_memory_region((p), (n))
#define ICV_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define ICV_POISON(p, n) ((void)(p), (void)(n))
#define ICV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace icvfuzz {

// xorshift64*: the schedule of chunk sizes and rooms, reproducible from the
// fuzz input alone.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        if (s_ == 0) s_ = 1;
    }
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

private:
    uint64_t s_;
};

inline std::string hex(const unsigned char *p, size_t n, size_t limit = 96) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        if (i) s += ' ';
        s += buf;
    }
    if (n > limit) s += " ...";
    return s;
}
inline std::string hex(const Bytes &b, size_t limit = 96) { return hex(b.data(), b.size(), limit); }

// Context printed with any failure.
struct Context {
    const char *target = "";
    const char *path = "";  // which engine path ran the call
    uint32_t flags = 0;
    int call = 0;
    std::string what;  // the call: "convert 12 bytes into 7" and so on
};

[[noreturn]] inline void fail(const Context &c, const std::string &message) {
    std::fprintf(stderr, "\n*** %s: %s\n    path %s, flags 0x%04X, call #%d: %s\n", c.target,
                 message.c_str(), c.path, c.flags, c.call, c.what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline std::string describe(const Outcome &o) {
    char buf[96];
    std::snprintf(buf, sizeof buf,
                  "result %zd errno %d consumed %zu wrote %zu: ", static_cast<ssize_t>(o.result),
                  o.error, o.consumed, o.output.size());
    return buf + hex(o.output);
}

// Output room of exactly `room` bytes between two guard areas.  With
// AddressSanitizer the guards are poisoned, so a stray write stops at once;
// without it they are compared afterwards.
class GuardedOutput {
public:
    static constexpr size_t kGuard = 32;
    static constexpr unsigned char kPattern = 0xA5;

    explicit GuardedOutput(size_t room) : room_(room), mem_(room + 2 * kGuard, kPattern) {
        ICV_POISON(mem_.data(), kGuard);
        ICV_POISON(mem_.data() + kGuard + room_, kGuard);
    }
    ~GuardedOutput() { ICV_UNPOISON(mem_.data(), mem_.size()); }
    GuardedOutput(const GuardedOutput &) = delete;
    GuardedOutput &operator=(const GuardedOutput &) = delete;

    char *begin() { return reinterpret_cast<char *>(mem_.data() + kGuard); }
    bool guards_intact() {
        ICV_UNPOISON(mem_.data(), mem_.size());
        for (size_t i = 0; i < kGuard; ++i)
            if (mem_[i] != kPattern || mem_[kGuard + room_ + i] != kPattern) return false;
        return true;
    }

private:
    size_t room_;
    std::vector<unsigned char> mem_;
};

// An exact-size heap copy of an input chunk: reading past its end is a heap
// overflow that AddressSanitizer reports.
class InputCopy {
public:
    InputCopy(const unsigned char *p, size_t n)
        : p_(static_cast<unsigned char *>(std::malloc(n ? n : 1))), n_(n) {
        if (n) std::memcpy(p_, p, n);
    }
    ~InputCopy() { std::free(p_); }
    InputCopy(const InputCopy &) = delete;
    InputCopy &operator=(const InputCopy &) = delete;
    const char *data() const { return reinterpret_cast<const char *>(p_); }
    size_t size() const { return n_; }

private:
    unsigned char *p_;
    size_t n_;
};

using IconvFn = size_t (*)(void *, const char **, size_t *, char **, size_t *);

// One conversion call with input, checked for the invariants every call must
// keep, whatever the model says.
inline Outcome checked_convert(const Context &c, IconvFn fn, void *cd, const unsigned char *in,
                               size_t n, size_t room) {
    InputCopy copy(in, n);
    GuardedOutput out(room);
    const char *ip = copy.data();
    size_t ileft = n;
    char *op = out.begin();
    size_t oleft = room;
    errno = 4242;
    Outcome o;
    o.result = fn(cd, &ip, &ileft, &op, &oleft);
    o.error = errno;
    if (!out.guards_intact()) fail(c, "wrote outside the output room");
    if (ileft > n) fail(c, "input count grew");
    if (oleft > room) fail(c, "output count grew");
    if (ip != copy.data() + (n - ileft)) fail(c, "input pointer and count disagree");
    if (op != out.begin() + (room - oleft)) fail(c, "output pointer and count disagree");
    o.consumed = n - ileft;
    o.output.assign(out.begin(), out.begin() + (room - oleft));
    if (o.result == kFail) {
        if (o.error != E2BIG && o.error != EINVAL && o.error != EILSEQ)
            fail(c, "failed call reported errno " + std::to_string(o.error));
    } else if (o.error != 0) {
        fail(c, "successful call left errno " + std::to_string(o.error));
    }
    return o;
}

// A flush: null input, an output buffer of `room` bytes.
inline Outcome checked_flush(const Context &c, IconvFn fn, void *cd, size_t room) {
    GuardedOutput out(room);
    char *op = out.begin();
    size_t oleft = room;
    size_t ileft = 777;
    errno = 0;
    Outcome o;
    o.result = fn(cd, nullptr, &ileft, &op, &oleft);
    o.error = errno;
    if (!out.guards_intact()) fail(c, "flush wrote outside the output room");
    if (oleft > room || op != out.begin() + (room - oleft))
        fail(c, "flush pointer and count disagree");
    o.output.assign(out.begin(), out.begin() + (room - oleft));
    if (o.result == kFail && o.error != E2BIG)
        fail(c, "failed flush reported errno " + std::to_string(o.error));
    return o;
}

// ICV_FUZZ_TRACE=1 in the environment prints every compared call: the way
// to read a reproducer's history.
inline bool tracing() {
    static const bool on = std::getenv("ICV_FUZZ_TRACE") != nullptr;
    return on;
}

inline void expect_same(const Context &c, const Outcome &got, const Outcome &want, bool is_flush) {
    if (tracing())
        std::fprintf(stderr, "[%s] call #%d flags 0x%04X %s\n    -> %s\n", c.path, c.call, c.flags,
                     c.what.c_str(), describe(got).c_str());
    bool same = got.result == want.result && got.consumed == want.consumed &&
                got.output == want.output && (got.result != kFail || got.error == want.error) &&
                (is_flush || got.error == want.error);
    if (!same)
        fail(c,
             "differs from the model\n    want " + describe(want) + "\n    got  " + describe(got));
}

}  // namespace icvfuzz
