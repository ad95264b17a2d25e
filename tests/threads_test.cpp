// SPDX-License-Identifier: MIT
// Conversions in many threads at once: each thread owns its conversions and
// converts texts in its own chunking and output rooms, while other threads run
// one-shot conversions, control requests and the dense wide-character pair.
// Every result is compared with one computed beforehand on the main thread.
// The module has no global mutable state and takes no locks, so the outputs
// must agree and ThreadSanitizer (the tsan preset) must see no race.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/random.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::Module;
using icvtest::Random;

using icvtest::kFail;

// GB18030 text with every kind of character and some illegal input: ASCII, a
// spread of two-byte codes, four-byte codes with and without a value, stray
// bytes, a lead byte with a bad follower, NULs and escapes.
Bytes gb18030_text() {
    Bytes t;
    for (int c = 0x20; c < 0x7F; ++c) t.push_back(static_cast<unsigned char>(c));
    for (int lead = 0x81; lead <= 0xFE; lead += 3)
        for (int trail = 0x40; trail <= 0xFE; trail += 7)
            if (trail != 0x7F)
                t.insert(t.end(),
                         {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
    for (int b2 = 0x30; b2 <= 0x39; b2 += 4)
        for (int b3 = 0x81; b3 <= 0xFE; b3 += 17)
            t.insert(t.end(),
                     {0x82, static_cast<unsigned char>(b2), static_cast<unsigned char>(b3), 0x35});
    const Bytes odd = icvtest::bytes({0x41, 0x80, 0x42, 0xFF, 0x81, 0x20, 0x90, 0x30, 0x81, 0x30,
                                      0x00, 0x43, 0x84, 0x31, 0xA4, 0x39, 0xFE, 0x39, 0xFE, 0x39});
    t.insert(t.end(), odd.begin(), odd.end());
    const std::string escapes = "IL--41 NI--7e IL--G1 il--41 IIL--42";
    t.insert(t.end(), escapes.begin(), escapes.end());
    return t;
}

// UCS-4BE text for the reverse direction, with values beyond U+FFFF (no
// GB18030 form here), byte-order marks, surrogates and escapes.
Bytes ucs4_text() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
    for (uint32_t c = 0x80; c < 0x10000; c += 97) cps.push_back(c);
    for (uint32_t c : {0x10000u, 0xFEFFu, 0x554Au, 0xD800u, 0x10FFFFu, 0x41u}) cps.push_back(c);
    for (char c : std::string("IL--81NI--30")) cps.push_back(static_cast<unsigned char>(c));
    Bytes t;
    for (uint32_t c : cps)
        for (int s = 24; s >= 0; s -= 8) t.push_back(static_cast<unsigned char>(c >> s));
    return t;
}

// What one whole conversion gave: the bytes written, where it stopped and the
// error that stopped it (0, EINVAL or EILSEQ).  The last call's result is left
// out: how many non-identical characters it counted depends on the chunking.
struct Outcome {
    Bytes output;
    size_t stop = 0;
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

// Converts text on an open conversion in chunks and rooms drawn from rnd (a
// single call with ample room when rnd is null), then flushes.
Outcome convert(const Module &m, void *cd, const Bytes &text, Random *rnd) {
    icvtest::ModuleConversion conv(m, cd);
    const icvtest::Schedule schedule =
        rnd ? icvtest::Schedule{[rnd] { return static_cast<size_t>(1 + rnd->pick(64)); },
                                [rnd] { return static_cast<size_t>(1 + rnd->pick(300)); }}
            : icvtest::whole_input(24 * text.size() + 64);
    const icvtest::CallResult o = icvtest::feed(conv, text, schedule).outcome;
    return {o.output, o.consumed, o.error};
}

Outcome convert_new(const Module &m, int32_t flags, const Bytes &text, Random *rnd) {
    void *cd = m.open_attr(flags, nullptr);
    if (cd == reinterpret_cast<void *>(-1)) return Outcome{{}, 0, ENOMEM};
    Outcome o = convert(m, cd, text, rnd);
    m.close(cd);
    return o;
}

struct OneShot {
    size_t result;
    int error;
    size_t in_left;
    Bytes output;
    bool operator==(const OneShot &) const = default;
};

OneShot iconvstr(const Module &m, const Bytes &text, int32_t flags) {
    std::vector<char> buf(4 * text.size() + 64);
    size_t in_left = text.size();
    size_t out_left = buf.size();
    size_t r = m.iconvstr(reinterpret_cast<const char *>(text.data()), &in_left, buf.data(),
                          &out_left, flags);
    int err = r == kFail ? errno : 0;
    return {r, err, in_left, Bytes(buf.begin(), buf.end() - static_cast<long>(out_left))};
}

// The references: each job converted once on the main thread.
struct Job {
    const Module *module;
    int32_t flags;
    const Bytes *text;
    Outcome want;
};

constexpr int kForwardFlags[] = {
    0, FLAG_ILLEGAL_REPLACE, FLAG_ILLEGAL_DISCARD, FLAG_ILLEGAL_HEX,
    FLAG_ILLEGAL_HEX | FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX};
constexpr int kReverseFlags[] = {0, FLAG_NON_ID_HEX, FLAG_ILLEGAL_REPLACE | FLAG_TRANSLITERATE,
                                 FLAG_ILLEGAL_HEX | FLAG_NON_ID_DISCARD | FLAG_RESTORE_ILLEGAL_HEX};

unsigned thread_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n < 4 ? 8 : 2 * n > 16 ? 16 : 2 * n;
}

TEST(Threads, OwnConversionsInManyThreadsGiveTheSingleThreadedResults) {
    const Module &fwd = icvtest::gb18030_to_ucs4be();
    const Module &rev = icvtest::ucs4be_to_gb18030();
    const Bytes gb = gb18030_text();
    const Bytes ucs = ucs4_text();

    std::vector<Job> jobs;
    for (int f : kForwardFlags) jobs.push_back({&fwd, f, &gb, convert_new(fwd, f, gb, nullptr)});
    for (int f : kReverseFlags) jobs.push_back({&rev, f, &ucs, convert_new(rev, f, ucs, nullptr)});
    // The references themselves must not depend on chunking.
    Random check(1);
    for (const Job &j : jobs)
        ASSERT_EQ(convert_new(*j.module, j.flags, *j.text, &check), j.want) << j.flags;
    // And they are what they should be in a few places: the fixed-flag runs
    // stop at the first illegal byte, the policies convert everything.
    EXPECT_EQ(jobs[0].want.error, EILSEQ);
    EXPECT_EQ(jobs[1].want.stop, gb.size());
    EXPECT_EQ(jobs[1].want.error, 0);

    const unsigned threads = thread_count();
    constexpr int kRounds = 20;
    std::atomic<int> started{0};
    std::vector<std::string> failures(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            Random rng(1000 + t);
            started.fetch_add(1);
            while (started.load() < static_cast<int>(threads)) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // Two conversions open at once in this thread, interleaved
                // call by call through their own chunking.
                const Job &a = jobs[(t + static_cast<unsigned>(round)) % jobs.size()];
                const Job &b = jobs[(t * 3 + static_cast<unsigned>(round) + 1) % jobs.size()];
                void *ca = a.module->open_attr(a.flags, nullptr);
                void *cb = b.module->open_attr(0, nullptr);
                if (ca == reinterpret_cast<void *>(-1) || cb == reinterpret_cast<void *>(-1)) {
                    failures[t] = "open failed";
                    return;
                }
                int32_t word = b.flags;
                if (b.module->iconvctl(cb, CTL_CHANGE_FLAGS, &word) != 0)
                    failures[t] = "iconvctl failed";
                Outcome ga = convert(*a.module, ca, *a.text, &rng);
                Outcome gb2 = convert(*b.module, cb, *b.text, &rng);
                a.module->close(ca);
                b.module->close(cb);
                if (!(ga == a.want))
                    failures[t] = "conversion with flags " + std::to_string(a.flags) + " differs";
                if (!(gb2 == b.want))
                    failures[t] =
                        "changed conversion with flags " + std::to_string(b.flags) + " differs";
                if (!failures[t].empty()) return;
            }
        });
    }
    for (auto &th : pool) th.join();
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

TEST(Threads, ConcurrentOneShotCallsAndDensePairAgree) {
    const Module &fwd = icvtest::gb18030_to_ucs4be();
    auto mbtowc = reinterpret_cast<int (*)(void *, int32_t *, const char *, size_t)>(
        fwd.symbol("__mbtowc_dense_gb18030"));
    auto wctomb =
        reinterpret_cast<int (*)(void *, char *, int32_t)>(fwd.symbol("__wctomb_dense_gb18030"));
    ASSERT_NE(mbtowc, nullptr);
    ASSERT_NE(wctomb, nullptr);

    Bytes text = gb18030_text();
    Bytes clean;  // up to the first illegal byte: converts whole
    for (size_t i = 0; i + 1 < text.size() && !(text[i] == 0x41 && text[i + 1] == 0x80); ++i)
        clean.push_back(text[i]);
    struct Case {
        const Bytes *text;
        int32_t flags;
        OneShot want;
    };
    std::vector<Case> cases;
    for (int32_t f : std::initializer_list<int32_t>{0, FLAG_SKIP_NUL, FLAG_ILLEGAL_REPLACE,
                                                    FLAG_SKIP_NUL | FLAG_ILLEGAL_REPLACE, 0x7FFF})
        for (const Bytes *t : {&text, &clean}) cases.push_back({t, f, iconvstr(fwd, *t, f)});
    EXPECT_EQ(cases[1].want.result, 0u);
    EXPECT_EQ(cases[1].want.in_left, 0u);

    const unsigned threads = thread_count();
    std::atomic<int> started{0};
    std::vector<std::string> failures(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            started.fetch_add(1);
            while (started.load() < static_cast<int>(threads)) std::this_thread::yield();
            for (int round = 0; round < 8; ++round) {
                const Case &c = cases[(t + static_cast<unsigned>(round)) % cases.size()];
                if (!(iconvstr(fwd, *c.text, c.flags) == c.want)) {
                    failures[t] = "iconvstr with flags " + std::to_string(c.flags) + " differs";
                    return;
                }
                // A slice of the dense numbering, round trip both ways.
                for (int32_t wc = 256 + static_cast<int32_t>(t) * 1009 + round * 101; wc < 1611796;
                     wc += 4999) {
                    char b[4];
                    int n = wctomb(nullptr, b, wc);
                    int32_t back = -1;
                    if (n <= 0 || mbtowc(nullptr, &back, b, static_cast<size_t>(n)) != n ||
                        back != wc) {
                        failures[t] = "dense round trip of " + std::to_string(wc);
                        return;
                    }
                }
            }
        });
    }
    for (auto &th : pool) th.join();
    for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
