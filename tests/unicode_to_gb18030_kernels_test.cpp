// SPDX-License-Identifier: MIT
// The dense tables of BMP codes of both editions, and the kernels that write
// GB18030 from the units of the Unicode forms, at every level this CPU runs,
// against the editions' mappings one character at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "encodings/gb18030_2022_tables.h"
#include "encodings/gb18030_bmp_codes.h"
#include "kernels/unicode_to_gb18030_kernels.h"
#include "pairs/unicode_readers.h"
#include "support/kernel_levels.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;
using Mapping = int32_t (*)(uint32_t *, const uint32_t *, size_t);

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

std::string hex_of(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(v));
    return b;
}

// The bytes the edition's mapping gives u, or none.
Bytes mapped(Mapping map, uint32_t u) {
    uint32_t code = 0;
    if (map(&code, &u, sizeof u) <= 0) return {};
    Bytes b;
    for (int shift = code > 0xFFFF ? 24 : code > 0xFF ? 8 : 0; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(code >> shift));
    return b;
}

struct Edition {
    const char *name;
    const gb18030_bmp_codes *codes;
    Mapping map;
};
const Edition kEditions[] = {{"GB18030", &gb18030_bmp_codes_2000, ucs4_to_gb18030_inc},
                             {"GB18030-2022", &gb18030_bmp_codes_2022, ucs4_to_gb18030_2022_inc}};

// Every code point of the BMP but ASCII and the surrogates has the bytes of
// its edition's mapping in the table; the others have none.
TEST(Gb18030BmpCodes, EveryEntryGivesTheBytesOfItsEditionsMapping) {
    for (const Edition &e : kEditions) {
        SCOPED_TRACE(e.name);
        for (uint32_t u = 0; u < 0x10000; ++u) {
            const uint32_t v = e.codes->code[u];
            if (u < 0x80 || is_surrogate(u)) {
                ASSERT_EQ(v, GB18030_BMP_CODE_NONE) << std::hex << u;
                continue;
            }
            unsigned char mb[4];
            const size_t len = gb18030_store_bmp_code(*e.codes, u, v, mb);
            ASSERT_EQ(hex(Bytes(mb, mb + len)), hex(mapped(e.map, u))) << std::hex << "U+" << u;
        }
    }
}

// The two tables differ in exactly the code points the 2022 edition moved.
TEST(Gb18030BmpCodes, TheEditionsDifferInTheMovedCodePointsOnly) {
    std::vector<uint32_t> moved;
    for (const mapping_record &r : gb18030_2022_unicode_tab) moved.push_back(r.key);
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (is_surrogate(u)) continue;
        unsigned char a[4], b[4];
        const size_t la =
            gb18030_store_bmp_code(gb18030_bmp_codes_2000, u, gb18030_bmp_codes_2000.code[u], a);
        const size_t lb =
            gb18030_store_bmp_code(gb18030_bmp_codes_2022, u, gb18030_bmp_codes_2022.code[u], b);
        const bool differs = hex(Bytes(a, a + la)) != hex(Bytes(b, b + lb));
        const bool listed = std::find(moved.begin(), moved.end(), u) != moved.end();
        ASSERT_EQ(differs, listed) << std::hex << "U+" << u;
    }
}

// ---------------------------------------------------------------------------
// The kernels

template <class R>
void put_unit(unsigned char *p, uint32_t u) {
    for (size_t i = 0; i < R::unit; ++i) {
        const size_t shift = 8 * (R::big_endian ? R::unit - 1 - i : i);
        p[i] = static_cast<unsigned char>(u >> shift);
    }
}

bool is_stop(uint32_t u, const unsigned char stop[3]) {
    return u == stop[0] || u == stop[1] || u == stop[2];
}

// The two bytes of u's code where a block takes it: a code point of the BMP
// outside the surrogates, U+FEFF, U+FFFE and U+FFFF, with a two-byte code.
bool block_code(const gb18030_bmp_codes &codes, uint32_t u, unsigned char out[2]) {
    if (u < 0x80 || u >= 0xFFFE || u == 0xFEFF || is_surrogate(u)) return false;
    if (codes.code[u] < GB18030_BMP_TWO_BYTE_MIN) return false;
    out[0] = static_cast<unsigned char>(codes.code[u] >> 8);
    out[1] = static_cast<unsigned char>(codes.code[u]);
    return true;
}

// Every value of interest: every byte, every unit of UTF-16, and for units of
// four bytes the BMP with values beyond it.
template <class R>
std::vector<uint32_t> probe_values() {
    std::vector<uint32_t> v;
    for (uint32_t u = 0; u < (R::unit == 1 ? 0x100u : 0x10000u); ++u) v.push_back(u);
    if (R::unit == 4)
        for (uint32_t u : {0x10000u, 0x1FF41u, 0x10FFFFu, 0x110000u, 0x7FFFFFFFu, 0x80000041u,
                           0xFFFFFFFFu, 0x00014E2Du, 0x01004E2Du, 0x00200041u})
            v.push_back(u);
    return v;
}

// Every value at each place of a run of ASCII that fills vectors of every
// level and ends behind a last part-vector: the run ends exactly in front
// of a value that is no ASCII or a stop byte, and writes nothing behind.
template <class R, kernel_level L>
void check_ascii_units() {
    using K = UnicodeToGb18030Kernels<L>;
    constexpr size_t kUnits = 70;
    const unsigned char stops[2][3] = {{MSB, MSB, MSB}, {0x4E, 0x49, 0x00}};
    unsigned char in[kUnits * R::unit];
    for (size_t i = 0; i < kUnits; ++i) put_unit<R>(in + R::unit * i, 'a');
    unsigned char want[kUnits];
    std::memset(want, 'a', sizeof want);
    unsigned char out[kUnits + 16];
    for (const auto &stop : stops) {
        for (uint32_t value : probe_values<R>()) {
            const bool ascii = value < 0x80 && !is_stop(value, stop);
            for (size_t at : {0, 1, 15, 16, 31, 33, 63, 64, 69}) {
                put_unit<R>(in + R::unit * at, value);
                want[at] = static_cast<unsigned char>(value);
                std::memset(out, 0xEE, sizeof out);
                const size_t n = K::template ascii_units<R>(in, kUnits, out, stop);
                if (n != (ascii ? kUnits : at) || std::memcmp(out, want, n) != 0 || out[n] != 0xEE)
                    FAIL() << "value 0x" << hex_of(value) << " at " << at << ": " << n << " units, "
                           << hex(Bytes(out, out + n + 1));
                put_unit<R>(in + R::unit * at, 'a');
                want[at] = 'a';
            }
        }
    }
}

// Every value at places of two blocks of Chinese and ASCII, in both
// editions: the blocks take every unit in front of the first they do not
// take, and write exactly their codes.
template <class R, kernel_level L>
void check_bmp_blocks() {
    using K = UnicodeToGb18030Kernels<L>;
    if constexpr (R::unit != 1) {
        /* Two of the widest blocks. */
        constexpr size_t kBlockUnits = K::template block_bytes<R> / R::unit;
        constexpr size_t kUnits = 32;
        const unsigned char stop[3] = {0x4E, 0x49, 0x00};
        unsigned char in[kUnits * R::unit];
        unsigned char out[2 * kUnits + 16];
        for (const Edition &e : kEditions) {
            for (uint32_t value : probe_values<R>()) {
                for (size_t at : {0, 5, 15, 16, 31}) {
                    uint32_t units[kUnits];
                    for (size_t i = 0; i < kUnits; ++i) {
                        units[i] = i == at ? value : i % 5 == 4 ? 'x' : 0x4E00 + 7 * i;
                        put_unit<R>(in + R::unit * i, units[i]);
                    }
                    unsigned char want[2 * kUnits];
                    size_t want_bytes = 0;
                    size_t want_units = 0;
                    for (; want_units < kUnits; ++want_units) {
                        const uint32_t u = units[want_units];
                        if (u < 0x80 && !is_stop(u, stop))
                            want[want_bytes++] = static_cast<unsigned char>(u);
                        else if (block_code(*e.codes, u, want + want_bytes))
                            want_bytes += 2;
                        else
                            break;
                    }
                    std::memset(out, 0xEE, sizeof out);
                    unsigned char *o = out;
                    const size_t n =
                        K::template blocks_run<R>(in, kUnits, &o, out + sizeof out, *e.codes, stop);
                    if (n != want_units || (size_t)(o - out) != want_bytes ||
                        std::memcmp(out, want, want_bytes))
                        FAIL() << e.name << ", value 0x" << hex_of(value) << " at " << at << ": "
                               << n << " units, " << hex(Bytes(out, o)) << ", not " << want_units
                               << " units, " << hex(Bytes(want, want + want_bytes));
                }
            }
        }
        // Too little input or room for a block: nothing.
        unsigned char *o = out;
        EXPECT_EQ(K::template blocks_run<R>(in, kBlockUnits - 1, &o, out + sizeof out,
                                            gb18030_bmp_codes_2000, stop),
                  0u);
        EXPECT_EQ(
            K::template blocks_run<R>(in, kBlockUnits, &o, out + K::template block_room<R> - 1,
                                      gb18030_bmp_codes_2000, stop),
            0u);
        EXPECT_EQ(o, out);
    }
}

// UTF-8 through the blocks as the plain run calls them, again and again
// until they take no more: every code point of the BMP (surrogates
// included, as their ill-formed three bytes), ill-formed sequences and stop
// bytes at places across a block's edges, in text of Chinese and ASCII; the
// 2022 edition with the code points it moved.  The bytes taken convert
// exactly as the reader and the edition's codes say, and the blocks stop
// only in front of a character they do not take (not ASCII outside the stop
// bytes, and no two-byte code) or within a block of the end.
template <kernel_level L>
void check_utf8_blocks() {
    using K = UnicodeToGb18030Kernels<L>;
    {
        const unsigned char stop[3] = {0x4E, 0x49, 0x00};
        std::vector<Bytes> probes;
        for (uint32_t u = 0; u < 0x10000; ++u) {
            unsigned char b[4];
            probes.emplace_back(b, b + utf8_store(b, u));
        }
        const std::vector<Bytes> bad = {{0x80},
                                        {0xBF},
                                        {0xC0, 0x80},
                                        {0xC1, 0xBF},
                                        {0xE0, 0x80, 0x80},
                                        {0xE0, 0x9F, 0xBF},
                                        {0xE4, 0x41},
                                        {0xE4, 0xB8},
                                        {0xF0, 0x9F, 0x98, 0x80},
                                        {0xF4, 0x8F, 0xBF, 0xBF},
                                        {0xF5},
                                        {0xFF},
                                        {0xC3},
                                        {0xE4, 0xB8, 0xAD, 0xAD}};
        probes.insert(probes.end(), bad.begin(), bad.end());
        std::vector<Bytes> moved;
        for (const mapping_record &r : gb18030_2022_unicode_tab) moved.push_back(probes[r.key]);
        Bytes filler;
        for (int k = 0; k < 40; ++k) {
            unsigned char b[4];
            const uint32_t u = k % 3 == 2 ? 'a' + k % 26 : 0x4E00 + 97 * k;
            filler.insert(filler.end(), b, b + utf8_store(b, u));
        }
        unsigned char in[512];
        unsigned char out[512 + 64];
        unsigned char want[512];
        for (const Edition &e : kEditions) {
            for (const Bytes &probe : e.codes == &gb18030_bmp_codes_2000 ? probes : moved) {
                for (size_t at : {0, 1, 31, 62, 63, 64, 100}) {
                    std::memcpy(in, filler.data(), at);
                    std::memcpy(in + at, probe.data(), probe.size());
                    std::memcpy(in + at + probe.size(), filler.data(), filler.size());
                    const size_t len = at + probe.size() + filler.size();
                    unsigned char *o = out;
                    size_t taken = 0;
                    while (size_t n = K::template blocks_run<Utf8Reader>(
                               in + taken, len - taken, &o, out + sizeof out, *e.codes, stop))
                        taken += n;
                    // The reference, character by character through the
                    // reader, as far as the blocks went and one more.
                    size_t p = 0;
                    size_t want_len = 0;
                    bool takes_next = false;
                    while (p < len) {
                        uint32_t u = 0;
                        const size_t n = Utf8Reader::frame(in + p, len - p, &u);
                        unsigned char two[2];
                        takes_next = n != 0 && ((u < 0x80 && !is_stop(u, stop)) ||
                                                block_code(*e.codes, u, two));
                        if (!takes_next || p >= taken) break;
                        if (u < 0x80) {
                            want[want_len++] = static_cast<unsigned char>(u);
                        } else {
                            std::memcpy(want + want_len, two, 2);
                            want_len += 2;
                        }
                        p += n;
                    }
                    if (p != taken || (size_t)(o - out) != want_len ||
                        std::memcmp(out, want, want_len) != 0 ||
                        (takes_next && len - taken >= K::template block_bytes<Utf8Reader>))
                        FAIL() << e.name << ", probe " << hex(probe) << " at " << at << ": took "
                               << taken << " bytes, the reader " << p << ", wrote "
                               << hex(Bytes(out, o)) << ", not "
                               << hex(Bytes(want, want + want_len));
                }
            }
        }
    }
}

template <class R, kernel_level L>
void check_level() {
    check_ascii_units<R, L>();
    if constexpr (R::unit == 1)
        check_utf8_blocks<L>();
    else
        check_bmp_blocks<R, L>();
}

template <class R>
void check_every_level() {
    for (kernel_level level : icvtest::supported_levels()) {
        SCOPED_TRACE(icvtest::level_name(level));
        switch (level) {
#if defined(__x86_64__)
        case KERNEL_SSE2: check_level<R, KERNEL_SSE2>(); break;
        case KERNEL_AVX2: check_level<R, KERNEL_AVX2>(); break;
        case KERNEL_AVX512: check_level<R, KERNEL_AVX512>(); break;
#endif
        default: check_level<R, KERNEL_SCALAR>(); break;
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(UnicodeToGb18030Kernels, Utf8Bytes) { check_every_level<Utf8Reader>(); }
TEST(UnicodeToGb18030Kernels, Utf16beUnits) { check_every_level<Utf16Reader<true>>(); }
TEST(UnicodeToGb18030Kernels, Utf16leUnits) { check_every_level<Utf16Reader<false>>(); }
TEST(UnicodeToGb18030Kernels, Utf32beUnits) { check_every_level<Utf32Reader<true>>(); }
TEST(UnicodeToGb18030Kernels, Utf32leUnits) { check_every_level<Utf32Reader<false>>(); }
TEST(UnicodeToGb18030Kernels, Ucs4beUnits) { check_every_level<Ucs4beReader>(); }

}  // namespace
