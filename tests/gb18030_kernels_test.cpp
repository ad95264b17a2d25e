// SPDX-License-Identifier: MIT
// The GB18030 run and block kernels against the scalar framing and lookup
// they must agree with (gb18030_frame, gbk2_to_ucs4), at every level this CPU
// runs: every byte pair for the two-byte range check and index and in every
// lane of a block of eight pairs of the two-byte run to UTF-8, every byte at
// every place of an ASCII run and of a run of stray bytes, two-byte runs whose
// end (input, room, or a character the run does not take) falls at every
// offset, across the blocks of eight pairs and the pair-by-pair tail, and the
// 64-byte blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-8.h"
#include "encodings/gb18030_dense_tab.h"
#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs.h"
#include "kernels/kernel_levels.h"
#include "kernels/unicode_writers.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;
using W = Ucs4beWriter;

constexpr unsigned char kNoStops[3] = {MSB, MSB, MSB};
constexpr unsigned char kEscapeStops[3] = {'N', 'I', 0x00};
constexpr unsigned char kGuard = 0xEE;

// f(level, kernels) for the kernel set of each level this CPU runs.
template <kernel_level L, class F>
void for_level(F &f) {
    if constexpr (kernel_level_built(L)) {
        if (kernel_level_runs(L)) f(L, Gb18030Kernels<L>{});
    }
}

template <class F>
void for_each_level(F f) {
    for_level<KERNEL_SCALAR>(f);
    for_level<KERNEL_SSE2>(f);
    for_level<KERNEL_AVX2>(f);
    for_level<KERNEL_AVX512>(f);
    for_level<KERNEL_NEON>(f);
}

// The scalar view of one character at in[0 .. left): its code point when it
// is a two-byte character with a value.
bool scalar_two_byte(const unsigned char *in, size_t left, uint32_t *u) {
    int32_t error = 0;
    return gb18030_frame(in, left, &error) == 2 && error == 0 && gbk2_to_ucs4(in[0], in[1], u);
}

bool is_stop(unsigned char b, const unsigned char stop[3]) {
    return b == stop[0] || b == stop[1] || b == stop[2];
}

// One character a run may take, as the scalar view sees it.
bool scalar_plain_ascii(unsigned char b, const unsigned char stop[3]) {
    return b < MSB && !is_stop(b, stop);
}

uint32_t load_ucs4be(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The two bytes of gbk_unicode_tab's record i: a two-byte character.
void put_record(Bytes &b, size_t i) {
    uint32_t key = gbk_unicode_tab[i % GBK_UNICODE_TAB_LEN].key;
    b.push_back(static_cast<unsigned char>(key >> 8));
    b.push_back(static_cast<unsigned char>(key));
}

// Output room for n characters and guard bytes behind it.
Bytes out_buffer(size_t n) { return Bytes(W::width * n + 16, kGuard); }

void expect_guard_from(const Bytes &out, size_t from, const std::string &what) {
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] != kGuard) {
            ADD_FAILURE() << what << ": wrote byte " << i << " past the characters it reported";
            return;
        }
}

// The UTF-8 form of u behind b.
void append_utf8(Bytes &b, uint32_t u) {
    unsigned char form[4];
    b.insert(b.end(), form, form + utf8_store(form, u));
}

using V = Utf8BmpWriter;

// Lanes in front of `lane` of a block of eight pairs hold two-byte
// characters, lane `lane` the pair under test, the lanes behind it two-byte
// characters again (one lane and every pair: the pair-by-pair tail).  The
// kernel must take the leading characters exactly as the scalar lookup does.
void check_every_pair_in_every_lane(size_t lanes) {
    for (size_t lane = 0; lane < lanes; ++lane) {
        for (uint32_t v = 0; v < 0x10000; ++v) {
            Bytes in;
            for (size_t k = 0; k < lanes; ++k) {
                if (k == lane) {
                    in.push_back(static_cast<unsigned char>(v >> 8));
                    in.push_back(static_cast<unsigned char>(v));
                } else {
                    put_record(in, v * 8 + k);
                }
            }
            Bytes want;
            size_t pairs = 0;
            uint32_t u = 0;
            while (pairs < lanes && scalar_two_byte(&in[2 * pairs], 2 * (lanes - pairs), &u)) {
                append_utf8(want, u);
                ++pairs;
            }
            const size_t room = V::store_room * lanes;
            Bytes out(room + 16, kGuard);
            unsigned char *o = out.data();
            const size_t n =
                gb18030_two_byte_pairs_variable<V>(in.data(), lanes, &o, out.data() + room);
            ASSERT_EQ(n, pairs) << "lane " << lane << ", pairs [" << hex(in) << "]";
            ASSERT_EQ(Bytes(out.data(), o), want)
                << "lane " << lane << ", pairs [" << hex(in) << "]";
            expect_guard_from(out, room, "two_byte_pairs_variable");
        }
    }
}

// Every byte pair: the kernels' range check says what the scalar framing and
// lookup say, and the index is that of the pair's record.
TEST(Gb18030Kernels, EveryBytePairHasTheRangeCheckAndIndexOfTheScalarLookup) {
    for (uint32_t v = 0; v < 0x10000; ++v) {
        const unsigned char pair[2] = {static_cast<unsigned char>(v >> 8),
                                       static_cast<unsigned char>(v)};
        const std::string what = hex(Bytes(pair, pair + 2));
        uint32_t expected = 0;
        const bool is_char = scalar_two_byte(pair, 2, &expected);
        ASSERT_EQ(gb18030_is_two_byte(pair[0], pair[1]), is_char) << what;
        if (!is_char) continue;
        const uint32_t index = gbk_index_guess(pair[0], pair[1]);
        ASSERT_EQ(gbk_unicode_tab[index].key, v) << what;
        EXPECT_EQ(gbk2_dense_tab[index], expected) << what;
    }
}

TEST(Gb18030Kernels, EveryBytePairMatchesTheScalarLookup) { check_every_pair_in_every_lane(1); }

TEST(Gb18030Kernels, EveryBytePairInEveryLaneOfABlock) { check_every_pair_in_every_lane(8); }

// Every byte value at every place of an ASCII text longer than two blocks,
// under every limit: the run takes the one-byte characters in front of the
// first byte that is not one or is a stop byte, and no more than the limit.
TEST(Gb18030Kernels, AsciiRunStopsAtEveryByteInEveryPlace) {
    constexpr size_t kLength = 40;
    for_each_level([&](kernel_level level, auto kernels) {
        using K = decltype(kernels);
        SCOPED_TRACE("level " + std::to_string(level));
        for (const unsigned char *stop : {kNoStops, kEscapeStops}) {
            for (size_t place = 0; place < kLength; ++place) {
                for (unsigned b = 0; b < 256; ++b) {
                    Bytes in(kLength);
                    for (size_t i = 0; i < kLength; ++i)
                        in[i] = static_cast<unsigned char>('a' + i % 26);
                    in[place] = static_cast<unsigned char>(b);
                    size_t plain = 0;
                    while (plain < kLength && scalar_plain_ascii(in[plain], stop)) ++plain;
                    for (size_t max = 0; max <= kLength; ++max) {
                        Bytes out = out_buffer(kLength + 8);
                        const size_t n = K::template ascii_run<W>(in.data(), max, out.data(), stop);
                        ASSERT_EQ(n, plain < max ? plain : max)
                            << "byte " << b << " at " << place << ", limit " << max;
                        for (size_t i = 0; i < n; ++i)
                            ASSERT_EQ(load_ucs4be(&out[W::width * i]), in[i]);
                        expect_guard_from(out, W::width * n, "ascii_run");
                    }
                }
            }
        }
    });
}

// Every byte value at every place of a run of stray bytes (0x80 and 0xFF),
// under every limit.
TEST(Gb18030Kernels, StrayByteRunStopsAtEveryByteInEveryPlace) {
    constexpr size_t kLength = 40;
    for_each_level([&](kernel_level level, auto kernels) {
        using K = decltype(kernels);
        SCOPED_TRACE("level " + std::to_string(level));
        for (size_t place = 0; place < kLength; ++place) {
            for (unsigned b = 0; b < 256; ++b) {
                Bytes in(kLength);
                for (size_t i = 0; i < kLength; ++i) in[i] = i % 3 ? 0x80 : 0xFF;
                in[place] = static_cast<unsigned char>(b);
                const size_t stray = b == 0x80 || b == 0xFF ? kLength : place;
                for (size_t max = 0; max <= kLength; ++max)
                    ASSERT_EQ(K::stray_byte_run(in.data(), max), std::min(stray, max))
                        << "byte " << b << " at " << place << ", limit " << max;
            }
        }
    });
}

// What a two-byte run must do, checked without knowing how it is split into
// blocks: what it consumed is whole characters, two-byte ones with their
// values and one-byte ones that are not stop bytes, written in order as
// UTF-8 and nothing written past the room; and it stopped because the room
// or the input was used up or in front of a pair that is not a two-byte
// character.
void check_two_byte_run(const Bytes &in, size_t room, const unsigned char stop[3],
                        const std::string &what) {
    Bytes out(room + 16, kGuard);
    unsigned char *o = out.data();
    const size_t bytes =
        gb18030_two_byte_run_variable<V>(in.data(), in.size(), &o, out.data() + room, stop);
    ASSERT_LE(bytes, in.size()) << what;
    const size_t written = static_cast<size_t>(o - out.data());
    ASSERT_LE(written, room) << what;
    Bytes want;
    size_t pos = 0;
    while (pos < bytes) {
        uint32_t u = 0;
        if (scalar_two_byte(&in[pos], bytes - pos, &u)) {
            pos += 2;
        } else {
            ASSERT_TRUE(scalar_plain_ascii(in[pos], stop)) << what << ": took byte " << pos;
            u = in[pos];
            pos += 1;
        }
        append_utf8(want, u);
    }
    ASSERT_EQ(pos, bytes) << what << ": consumed a character cut in two";
    ASSERT_EQ(Bytes(out.data(), o), want) << what;
    expect_guard_from(out, room, what);
    uint32_t u = 0;
    const bool could_go_on = room - written >= V::store_room && bytes < in.size() &&
                             scalar_two_byte(in.data() + bytes, in.size() - bytes, &u);
    EXPECT_FALSE(could_go_on) << what << ": stopped at " << bytes
                              << " in front of a two-byte character";
}

// Text of two-byte characters, one one-byte character at `ascii_at` (a pair
// index, or none), and what ends the run at byte `end_at`: the input's end or
// a character the run does not take.  Every end offset, inside and across the
// blocks of eight pairs and the pair-by-pair tail, under every room.
TEST(Gb18030Kernels, TwoByteRunsEndingAtEveryOffsetUnderEveryRoom) {
    const std::vector<std::pair<const char *, Bytes>> enders = {
        {"end of input", {}},
        {"one-byte character", {'x'}},
        {"stop byte", {'I'}},
        {"four-byte form", {0x81, 0x30, 0x81, 0x30}},
        {"illegal byte", {0xFF, 0xB0, 0xA1}},
        {"lead byte and 0x7F", {0x81, 0x7F, 0xB0, 0xA1}},
        {"cut two-byte character", {0xB0}},
    };
    constexpr size_t kPairs = 26;
    for (const auto &[name, ender] : enders) {
        for (size_t ascii_at = 0; ascii_at <= kPairs; ascii_at += 3) {
            Bytes text;
            for (size_t k = 0; k < kPairs; ++k) {
                if (k == ascii_at) text.push_back('.');
                put_record(text, 977 * k + ascii_at);
            }
            for (size_t end_at = 0; end_at <= text.size(); ++end_at) {
                Bytes in(text.begin(), text.begin() + static_cast<long>(end_at));
                in.insert(in.end(), ender.begin(), ender.end());
                in.insert(in.end(), text.begin(), text.begin() + 8);  // more text behind it
                if (std::string(name) == "end of input") in.resize(end_at);
                for (size_t room = 0; room <= 3 * (kPairs + 2); ++room) {
                    check_two_byte_run(in, room, kEscapeStops,
                                       std::string(name) + " at " + std::to_string(end_at) +
                                           ", '.' before pair " + std::to_string(ascii_at) +
                                           ", room " + std::to_string(room));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// Random mixtures of two-byte characters, ASCII (stop bytes among it), and
// bytes the run does not take.
TEST(Gb18030Kernels, TwoByteRunsOnRandomText) {
    std::mt19937 rng(0x6B18030);
    auto pick = [&rng](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng);
    };
    for (int n = 0; n < 20000; ++n) {
        Bytes in;
        for (uint32_t k = pick(60); k > 0; --k) {
            switch (pick(12)) {
            case 0: in.push_back(static_cast<unsigned char>("I.N\0a"[pick(5)])); break;
            case 1: in.push_back(static_cast<unsigned char>(0x81 + pick(126))); break;
            case 2: in.push_back(static_cast<unsigned char>(pick(256))); break;
            default: put_record(in, pick(GBK_UNICODE_TAB_LEN)); break;
            }
        }
        const size_t room = pick(3) == 0 ? pick(36) : 3 * in.size();
        const unsigned char *stop = pick(2) ? kEscapeStops : kNoStops;
        check_two_byte_run(in, room, stop, "input [" + hex(in) + "], room " + std::to_string(room));
        if (HasFatalFailure()) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The 64-byte block kernels of every level this CPU runs, against a scalar
// walk of the block: random blocks biased towards the bytes whose kind the
// block's bit masks decide (high runs of odd and even length, second bytes
// below 0x80, 0x7F, 0x80, 0xFF, digits of four-byte forms, stop bytes), and
// inputs of several blocks of whole characters, which the kernels take
// further: two-byte characters among one-byte ones in every proportion (any
// number of each in the groups of sixteen), and two-byte characters only,
// with or without one byte changed (runs of blocks of 32 two-byte
// characters, and where they end).

namespace {

const unsigned char kSpecialBytes[] = {0x80, 0xFF, 0x7F, 0x81, 0xFE, 0x40, 0x7E, 0x30,
                                       0x39, 'N',  'I',  0x00, 0x3F, 0xA1, 0xB0};

unsigned char block_byte(std::mt19937 &rng) {
    switch (rng() % 6) {
    case 0: return kSpecialBytes[rng() % sizeof kSpecialBytes];
    case 1: return static_cast<unsigned char>(0x20 + rng() % 0x60);
    default: return static_cast<unsigned char>(0x81 + rng() % 0x7E);
    }
}

Bytes random_bytes_block(std::mt19937 &rng) {
    Bytes in(GB18030_BLOCK_READ);
    for (unsigned char &b : in) b = block_byte(rng);
    return in;
}

// Three blocks: two-byte characters, each in place of a one-byte one with a
// chance that differs from input to input.
Bytes mixed_characters_blocks(std::mt19937 &rng) {
    const unsigned two_in_16 = rng() % 17;
    Bytes in;
    while (in.size() < 3 * GB18030_BLOCK_BYTES + 1) {
        if (rng() % 16 < two_in_16)
            put_record(in, rng() % GBK_UNICODE_TAB_LEN);
        else
            in.push_back(static_cast<unsigned char>(0x20 + rng() % 0x5F));
    }
    in.resize(3 * GB18030_BLOCK_BYTES + 1);
    return in;
}

// Four blocks of two-byte characters; in half of the inputs one byte is
// changed.
Bytes two_byte_blocks(std::mt19937 &rng) {
    Bytes in;
    while (in.size() < 4 * GB18030_BLOCK_BYTES + 1) put_record(in, rng() % GBK_UNICODE_TAB_LEN);
    in.resize(4 * GB18030_BLOCK_BYTES + 1);
    if (rng() % 2) {
        const unsigned char b = rng() % 2 ? kSpecialBytes[rng() % sizeof kSpecialBytes]
                                          : static_cast<unsigned char>(rng());
        in[rng() % (4 * GB18030_BLOCK_BYTES)] = b;
    }
    return in;
}

// What a block takes: whole one-byte characters outside the stop bytes and
// two-byte characters inside the block, up to the first other character.
size_t scalar_block(const unsigned char *in, const unsigned char stop[3],
                    std::vector<uint32_t> *out) {
    size_t i = 0;
    while (i < 64) {
        if (in[i] < MSB) {
            if (is_stop(in[i], stop)) break;
            out->push_back(in[i]);
            i += 1;
            continue;
        }
        uint32_t u;
        if (i + 1 >= 64 || !scalar_two_byte(in + i, 64 - i, &u)) break;
        out->push_back(u);
        i += 2;
    }
    return i;
}

// Block after block while a block can be read: a block taken whole, or but
// for a two-byte character cut by its end, is followed by the next.
size_t scalar_blocks(const Bytes &in, const unsigned char stop[3], std::vector<uint32_t> *out) {
    size_t at = 0;
    while (in.size() - at >= GB18030_BLOCK_READ) {
        const size_t taken = scalar_block(in.data() + at, stop, out);
        at += taken;
        const bool cut = taken == GB18030_BLOCK_BYTES - 1 && in[at] >= MSB;
        if (taken != GB18030_BLOCK_BYTES && !cut) break;
    }
    return at;
}

// Every level this CPU runs converts the blocks as the scalar walk does,
// given room for all (64 characters in front of every block).  With less
// room, what it takes is a part of that and fits.
void check_blocks_at_every_level(const Bytes &in, const unsigned char stop[3]) {
    std::vector<uint32_t> want;
    const size_t want_bytes = scalar_blocks(in, stop, &want);
    for (const size_t room : {in.size() + 64, size_t{63}, size_t{64}, size_t{95}, size_t{150}}) {
        const bool all = room > in.size();
        for_each_level([&](kernel_level level, auto kernels) {
            using K = decltype(kernels);
            if constexpr (K::blocks) {
                const std::string where =
                    "level " + std::to_string(level) + ", room " + std::to_string(room);
                auto what = [&] { return where + ", input [" + hex(in) + "]"; };
                Bytes out = out_buffer(room);
                size_t chars = 0;
                const size_t bytes = K::template convert_blocks<W>(in.data(), in.size(), out.data(),
                                                                   room, stop, &chars);
                if (all) {
                    ASSERT_EQ(bytes, want_bytes) << what();
                    ASSERT_EQ(chars, want.size()) << what();
                }
                ASSERT_LE(chars, std::min(room, want.size())) << what();
                size_t end = 0; /* of the first `chars` characters */
                for (size_t k = 0; k < chars; ++k) end += in[end] < MSB ? 1 : 2;
                ASSERT_EQ(bytes, end) << what();
                for (size_t k = 0; k < chars; ++k)
                    ASSERT_EQ(load_ucs4be(out.data() + W::width * k), want[k])
                        << "character " << k << ", " << what();
                expect_guard_from(out, W::width * room, where);
            }
        });
    }
}

}  // namespace

TEST(Gb18030BlockKernels, EveryLevelTakesWhatTheScalarWalkTakes) {
    const struct {
        const char *what;
        Bytes (*make)(std::mt19937 &);
    } kinds[] = {
        {"random bytes", random_bytes_block},
        {"one- and two-byte characters", mixed_characters_blocks},
        {"two-byte characters", two_byte_blocks},
    };
    std::mt19937 rng(0xB10C);
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.what);
        for (int n = 0; n < 20000; ++n) {
            check_blocks_at_every_level(kind.make(rng), n % 3 ? kNoStops : kEscapeStops);
            if (HasFatalFailure()) return;
        }
    }
}

// Every two-byte code in every place of a block of 32 two-byte characters.
TEST(Gb18030BlockKernels, EveryTwoByteCodeInEveryPlaceOfABlock) {
    for (size_t shift = 0; shift < 32; ++shift)
        for (size_t first = 0; first < GBK_UNICODE_TAB_LEN + 32; first += 32) {
            Bytes in;
            for (size_t k = 0; k < 32; ++k) put_record(in, first + k + shift);
            in.push_back('a');
            check_blocks_at_every_level(in, kNoStops);
            if (HasFatalFailure()) return;
        }
}

#if defined(__x86_64__)
// The GB18030 -> UTF-8 block kernel of each level that has one on one block and the
// room it needs, no more, against the scalar walk: blocks of the
// characters whose UTF-8 lengths differ (U+0000 and other ASCII, two-byte
// characters below U+0800 such as U+00B7, Greek and Cyrillic, Chinese,
// four-byte forms, among them U+0080) in every mix, under each set of stop
// bytes.  A block goes on over the four-byte forms in front of which it
// stopped.
namespace {

void put_piece(Bytes &b, std::mt19937 &rng) {
    static const std::vector<Bytes> pieces = {{'a'},
                                              {0x00},
                                              {'I'},
                                              {0xA1, 0xA4},
                                              {0xA6, 0xA1},
                                              {0xA7, 0xA1},
                                              {0xA8, 0xA6},
                                              {0xB0, 0xA1},
                                              {0xD6, 0xD0},
                                              {0x81, 0x40},
                                              {0x81, 0x30, 0x81, 0x30},
                                              {0x81, 0x36, 0xA6, 0x31},
                                              {0x84, 0x31, 0xA4, 0x39},
                                              {0x84, 0x31, 0xA5, 0x30}};
    if (rng() % 5 == 0) {
        b.push_back(block_byte(rng));
        return;
    }
    const Bytes &p = pieces[rng() % pieces.size()];
    const size_t repeat = rng() % 4 == 0 ? 1 + rng() % 12 : 1;
    for (size_t k = 0; k < repeat; ++k) b.insert(b.end(), p.begin(), p.end());
}

// What the kernel takes of a block with room for `room` bytes: the scalar
// walk's characters as UTF-8, then, where the walk stopped, the four-byte
// forms of the BMP there that fit.  Returns the bytes taken; *four_byte:
// whether any was.
size_t scalar_utf8_block(const Bytes &in, const unsigned char stop[3], size_t room, Bytes *utf8,
                         bool *four_byte) {
    std::vector<uint32_t> chars;
    size_t i = scalar_block(in.data(), stop, &chars);
    unsigned char form[4];
    for (uint32_t u : chars) utf8->insert(utf8->end(), form, form + utf8_store(form, u));
    *four_byte = false;
    if (i == GB18030_BLOCK_BYTES) return i;
    uint32_t u = 0;
    while (i + 4 <= in.size() && room - utf8->size() >= 4 && in[i + 1] >= 0x30 &&
           in[i + 1] <= 0x39 && gbk4_to_ucs4(mb_to_inc(&in[i], 4), &u)) {
        utf8->insert(utf8->end(), form, form + utf8_store(form, u));
        i += 4;
        *four_byte = true;
    }
    return i;
}

}  // namespace

TEST(Gb18030Utf8BlockKernel, TakesWhatTheScalarWalkTakesAndWritesItsUtf8) {
    constexpr unsigned char kOneShotStops[3] = {0x00, MSB, MSB};
    const unsigned char *const stop_sets[] = {kNoStops, kEscapeStops, kOneShotStops};
    bool any = false;
    for_each_level([&](kernel_level level, auto kernels) {
        using K = decltype(kernels);
        if constexpr (K::utf8_blocks) {
            any = true;
            std::mt19937 rng(0x0B10C8);
            for (int n = 0; n < 30000; ++n) {
                Bytes in;
                while (in.size() < GB18030_BLOCK_READ) put_piece(in, rng);
                in.resize(GB18030_BLOCK_READ);
                const unsigned char *stop = stop_sets[n % 3];
                Bytes want;
                bool four_byte = false;
                const size_t want_bytes =
                    scalar_utf8_block(in, stop, K::utf8_block_room, &want, &four_byte);
                Bytes out(K::utf8_block_room + 16, kGuard);
                unsigned char *o = out.data();
                const size_t bytes = K::convert_utf8_blocks(in.data(), in.size(), &o,
                                                            out.data() + K::utf8_block_room, stop);
                const std::string what = "level " + std::to_string(level) + ", stop set " +
                                         std::to_string(n % 3) + ", block [" + hex(in) + "]";
                ASSERT_EQ(bytes, want_bytes) << what;
                ASSERT_EQ(Bytes(out.data(), o), want) << what;
                ASSERT_LE(want.size(), GB18030_UTF8_BLOCK_ROOM) << what;
                // A three-byte form of a four-byte code is stored as four
                // bytes; the AVX-512 blocks write nothing behind what they
                // report, the others nothing behind their room.
                const bool exact = K::utf8_block_room == GB18030_UTF8_BLOCK_ROOM;
                expect_guard_from(out, four_byte || !exact ? K::utf8_block_room : want.size(),
                                  what);
            }
        }
    });
    if (!any) GTEST_SKIP() << "no level with GB18030 -> UTF-8 blocks here";
}
#endif

// The dense four-byte table gives every four-byte code of the record table
// its value.
TEST(Gb18030DenseTables, TheFourByteTableHoldsEveryRecordValue) {
    for (uint32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k) {
        const mapping_record &r = gbk4_unicode_tab[k];
        ASSERT_EQ(gb4_linear_index(r.key), k) << std::hex << r.key;
        ASSERT_EQ(gbk4_dense_tab[k], r.value) << std::hex << r.key;
    }
}

// The dense table derived at build time gives every two-byte code the value
// of its record.
TEST(Gb18030BlockKernels, TheDenseTableHoldsEveryTwoByteValue) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            uint32_t u = 0;
            ASSERT_TRUE(gbk2_to_ucs4(static_cast<unsigned char>(lead),
                                     static_cast<unsigned char>(trail), &u));
            ASSERT_EQ(gbk2_dense_tab[gbk_index_guess(static_cast<unsigned char>(lead),
                                                     static_cast<unsigned char>(trail))],
                      u)
                << std::hex << lead << " " << trail;
        }
}
