/* SPDX-License-Identifier: MIT */
/*
 * Writing GB18030 from code units of the Unicode forms many characters at a
 * time on x86-64: runs of ASCII at the SSE2 and AVX-512 levels, and at the
 * AVX-512 level (BW, VBMI2) blocks of sixteen units of ASCII and BMP
 * characters with two-byte codes, looked up by gathers and written through a
 * byte compress.  Each converts exactly what the scalar framing and mapping
 * convert one character at a time (kernels/unicode_to_gb18030_scalar.h) and
 * stops in front of the first unit it does not take.
 */
#ifndef KERNELS_UNICODE_TO_GB18030_X86_H
#define KERNELS_UNICODE_TO_GB18030_X86_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "encodings/gb18030_bmp_codes.h"
#include "kernels/unicode_to_gb18030_scalar.h"

/* ---- SSE2 ------------------------------------------------------------- */

/* Sixteen units at in as bytes, and which of them are ASCII and not stop
 * bytes (a bit per unit).  For units of 2 and 4 bytes. */
template <class R>
UNICODE_GB18030_KERNEL unsigned unicode_ascii16_sse2(const unsigned char *in, __m128i *bytes,
                                                     const __m128i stops[3]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i ascii;
    if constexpr (R::unit == 1) {
        *bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        ascii = _mm_cmpgt_epi8(*bytes, _mm_set1_epi8(-1));
    } else if constexpr (R::unit == 2) {
        __m128i half[2];
        __m128i is_ascii[2];
        for (int h = 0; h < 2; ++h) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * h));
            if constexpr (R::big_endian)
                x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
            is_ascii[h] = _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16((short)0xFF80)), zero);
            half[h] = _mm_and_si128(x, _mm_set1_epi16(0x7F));
        }
        *bytes = _mm_packus_epi16(half[0], half[1]);
        ascii = _mm_packs_epi16(is_ascii[0], is_ascii[1]);
    } else {
        __m128i quarter[4];
        __m128i is_ascii[4];
        for (int q = 0; q < 4; ++q) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * q));
            /* The high bits of the value: 0xFFFFFF80 in the value's order. */
            const __m128i high = _mm_set1_epi32(R::big_endian ? (int)0x80FFFFFF : (int)0xFFFFFF80);
            is_ascii[q] = _mm_cmpeq_epi32(_mm_and_si128(x, high), zero);
            if constexpr (R::big_endian) x = _mm_srli_epi32(x, 24);
            quarter[q] = _mm_and_si128(x, _mm_set1_epi32(0x7F));
        }
        *bytes = _mm_packus_epi16(_mm_packs_epi32(quarter[0], quarter[1]),
                                  _mm_packs_epi32(quarter[2], quarter[3]));
        ascii = _mm_packs_epi16(_mm_packs_epi32(is_ascii[0], is_ascii[1]),
                                _mm_packs_epi32(is_ascii[2], is_ascii[3]));
    }
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(*bytes, stops[0]), _mm_cmpeq_epi8(*bytes, stops[1])),
        _mm_cmpeq_epi8(*bytes, stops[2]));
    return (unsigned)_mm_movemask_epi8(_mm_andnot_si128(stop, ascii));
}

/* The leading units of in[0 .. units) that are ASCII and not stop bytes,
 * written a byte each; returns how many there were. */
template <class R>
UNICODE_GB18030_KERNEL size_t unicode_ascii_units_sse2(const unsigned char *in, size_t units,
                                                       unsigned char *out,
                                                       const unsigned char stop[3]) {
    const __m128i stops[3] = {_mm_set1_epi8((char)stop[0]), _mm_set1_epi8((char)stop[1]),
                              _mm_set1_epi8((char)stop[2])};
    size_t i = 0;
    while (i + 16 <= units) {
        __m128i bytes;
        const unsigned good = unicode_ascii16_sse2<R>(in + R::unit * i, &bytes, stops);
        if (good != 0xFFFF) {
            const size_t n = (size_t)__builtin_ctz(~good);
            return i + unicode_ascii_units_scalar<R>(in + R::unit * i, n, out + i, stop);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), bytes);
        i += 16;
    }
    return i + unicode_ascii_units_scalar<R>(in + R::unit * i, units - i, out + i, stop);
}

/* ---- AVX2 ------------------------------------------------------------- */

#define UNICODE_GB18030_AVX2 "avx2,bmi,bmi2,popcnt"

/* Units a block of the AVX2 kernel takes, and the room it writes into. */
inline constexpr size_t UNICODE_AVX2_BLOCK_UNITS = 8;
inline constexpr size_t UNICODE_AVX2_BLOCK_ROOM = 16;

/* For eight lanes of two bytes each, where bit k of the index says whether
 * lane k writes both (a two-byte code) or its first alone (ASCII): the byte
 * shuffle that packs what they write, and its length. */
struct UnicodeAvx2PackTable {
    unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr UnicodeAvx2PackTable unicode_avx2_pack_table() {
    UnicodeAvx2PackTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k) {
            t.shuffle[m][n++] = (unsigned char)(2 * k);
            if (m >> k & 1) t.shuffle[m][n++] = (unsigned char)(2 * k + 1);
        }
        t.length[m] = (unsigned char)n;
        for (; n < 16; ++n) t.shuffle[m][n] = 0x80;
    }
    return t;
}

alignas(64) inline constexpr UnicodeAvx2PackTable UNICODE_AVX2_PACK = unicode_avx2_pack_table();

/* Eight units at in as code points in 32-bit lanes. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX2))) UNICODE_GB18030_KERNEL __m256i
unicode_units8_avx2(const unsigned char *in) {
    if constexpr (R::unit == 2) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        if constexpr (R::big_endian) x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        return _mm256_cvtepu16_epi32(x);
    } else {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
        if constexpr (R::big_endian)
            x = _mm256_shuffle_epi8(
                x, _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                   15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
        return x;
    }
}

/*
 * As unicode_bmp_blocks_avx512, eight units a block: each block's lanes
 * looked up by one gather, and what they write packed by a byte shuffle
 * from a table of the 256 ways eight lanes write one or two bytes.  Goes on
 * while whole blocks are taken, the input holds another block and the room
 * another 16 bytes.  Advances *out; returns the units consumed.
 */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX2), noinline)) inline size_t unicode_bmp_blocks_avx2(
    const unsigned char *in, size_t units, unsigned char **out, const unsigned char *out_end,
    const gb18030_bmp_codes &codes, const unsigned char stop[3]) {
    const __m256i s0 = _mm256_set1_epi32(stop[0]);
    const __m256i s1 = _mm256_set1_epi32(stop[1]);
    const __m256i s2 = _mm256_set1_epi32(stop[2]);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    unsigned char *o = *out;
    size_t i = 0;
    while (i + UNICODE_AVX2_BLOCK_UNITS <= units &&
           (size_t)(out_end - o) >= UNICODE_AVX2_BLOCK_ROOM) {
        const __m256i u = unicode_units8_avx2<R>(in + R::unit * i);
        /* Unsigned comparisons: u is at most the bound where min(u, bound) is u. */
        const __m256i ascii = _mm256_cmpeq_epi32(_mm256_min_epu32(u, _mm256_set1_epi32(0x7F)), u);
        const __m256i bmp = _mm256_cmpeq_epi32(_mm256_min_epu32(u, low16), u);
        const __m256i stops =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(u, s0), _mm256_cmpeq_epi32(u, s1)),
                            _mm256_cmpeq_epi32(u, s2));
        const __m256i wide = _mm256_andnot_si256(ascii, bmp);
        /* 32-bit loads at 2-byte steps: the code is the low half.  The
         * entries say the rest (unicode_two_byte_unit). */
        const __m256i v = _mm256_and_si256(
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                        reinterpret_cast<const int *>(codes.code), u, wide, 2),
            low16);
        const __m256i two =
            _mm256_and_si256(wide, _mm256_cmpgt_epi32(v, _mm256_set1_epi32(0x7FFF)));
        const unsigned two_bits = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(two));
        const unsigned good =
            (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(stops, ascii))) |
            two_bits;
        const unsigned n = (unsigned)__builtin_ctz(~good | 0x100u);
        if (n == 0) break;
        /* Two bytes a lane, lead byte first: the code byte-swapped, or the
         * ASCII byte and one that is dropped. */
        const __m256i swapped = _mm256_and_si256(
            _mm256_or_si256(_mm256_srli_epi32(v, 8), _mm256_slli_epi32(v, 8)), low16);
        const __m256i words = _mm256_blendv_epi8(u, swapped, two);
        const __m256i packed16 =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(words, _mm256_setzero_si256()), 0x08);
        const __m128i bytes = _mm_shuffle_epi8(
            _mm256_castsi256_si128(packed16),
            _mm_load_si128(reinterpret_cast<const __m128i *>(UNICODE_AVX2_PACK.shuffle[two_bits])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
        if (n != 8) {
            o += n + (unsigned)__builtin_popcount(two_bits & ((1u << n) - 1));
            i += n;
            break;
        }
        o += UNICODE_AVX2_PACK.length[two_bits];
        i += 8;
    }
    *out = o;
    return i;
}

/* ---- AVX-512 ------------------------------------------------------------ */

/* The intrinsics are used in their masked forms throughout (a full mask where
 * every lane is wanted): the unmasked ones start from an undefined vector,
 * which g++ 12 reports as used uninitialised. */

#define UNICODE_GB18030_AVX512 "avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt"

/* Units a vector of 64 bytes holds. */
template <class R>
inline constexpr size_t UNICODE_AVX512_UNITS = 64 / R::unit;

/* The units of 64 bytes at in as numbers in lanes of their width. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512))) UNICODE_GB18030_KERNEL __m512i
unicode_units64_avx512(const unsigned char *in) {
    __m512i x = _mm512_loadu_si512(in);
    if constexpr (R::unit == 2 && R::big_endian)
        x = _mm512_or_si512(_mm512_maskz_slli_epi16(~0u, x, 8), _mm512_maskz_srli_epi16(~0u, x, 8));
    if constexpr (R::unit == 4 && R::big_endian)
        x = _mm512_shuffle_epi8(x,
                                _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203));
    return x;
}

/* A bit per unit of the 64 bytes at in: ASCII and not a stop byte. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512))) UNICODE_GB18030_KERNEL uint64_t
unicode_ascii_mask_avx512(__m512i x, const unsigned char stop[3]) {
    if constexpr (R::unit == 1) {
        uint64_t stops = 0;
        for (int s = 0; s < 3; ++s)
            stops |= _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8((char)stop[s]));
        return _mm512_cmplt_epu8_mask(x, _mm512_set1_epi8((char)0x80)) & ~stops;
    } else if constexpr (R::unit == 2) {
        uint32_t stops = 0;
        for (int s = 0; s < 3; ++s) stops |= _mm512_cmpeq_epi16_mask(x, _mm512_set1_epi16(stop[s]));
        return _mm512_cmplt_epu16_mask(x, _mm512_set1_epi16(0x80)) & ~stops;
    } else {
        uint32_t stops = 0;
        for (int s = 0; s < 3; ++s) stops |= _mm512_cmpeq_epi32_mask(x, _mm512_set1_epi32(stop[s]));
        return (uint32_t)_mm512_cmplt_epu32_mask(x, _mm512_set1_epi32(0x80)) & ~stops & 0xFFFFu;
    }
}

/* The low byte of every unit, stored at out where mask has its bit. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512))) UNICODE_GB18030_KERNEL void
unicode_store_low_bytes_avx512(unsigned char *out, __m512i x, uint64_t mask) {
    if constexpr (R::unit == 1)
        _mm512_mask_storeu_epi8(out, mask, x);
    else if constexpr (R::unit == 2)
        _mm512_mask_storeu_epi8(out, mask,
                                _mm512_castsi256_si512(_mm512_maskz_cvtepi16_epi8(~0u, x)));
    else
        _mm512_mask_storeu_epi8(out, mask,
                                _mm512_castsi128_si512(_mm512_maskz_cvtepi32_epi8(0xFFFF, x)));
}

/* As unicode_ascii_units_sse2, 64 bytes at a time. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512), noinline)) inline size_t unicode_ascii_units_avx512(
    const unsigned char *in, size_t units, unsigned char *out, const unsigned char stop[3]) {
    constexpr size_t per = UNICODE_AVX512_UNITS<R>;
    constexpr uint64_t all = per == 64 ? ~0ull : (1ull << per) - 1;
    size_t i = 0;
    while (i < units) {
        const size_t take = units - i < per ? units - i : per;
        /* A last vector past the input's end is never loaded: the units
         * left there go one at a time. */
        if (take < per)
            return i + unicode_ascii_units_scalar<R>(in + R::unit * i, take, out + i, stop);
        const __m512i x = unicode_units64_avx512<R>(in + R::unit * i);
        const uint64_t good = unicode_ascii_mask_avx512<R>(x, stop);
        if (good != all) {
            const uint64_t prefix = (good + 1) ^ good; /* the leading ones and one more */
            unicode_store_low_bytes_avx512<R>(out + i, x, (prefix >> 1) & all);
            return i + (size_t)__builtin_ctzll(~good);
        }
        unicode_store_low_bytes_avx512<R>(out + i, x, all);
        i += per;
    }
    return i;
}

/* Units a block of the BMP kernel takes, and the room it writes into. */
inline constexpr size_t UNICODE_BMP_BLOCK_UNITS = 16;
inline constexpr size_t UNICODE_BMP_BLOCK_ROOM = 32;

/* Sixteen units at in as code points in 32-bit lanes. */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512))) UNICODE_GB18030_KERNEL __m512i
unicode_units16_avx512(const unsigned char *in) {
    if constexpr (R::unit == 2) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
        if constexpr (R::big_endian)
            x = _mm256_or_si256(_mm256_slli_epi16(x, 8), _mm256_srli_epi16(x, 8));
        return _mm512_maskz_cvtepu16_epi32(0xFFFF, x);
    } else {
        return unicode_units64_avx512<R>(in);
    }
}

/*
 * Blocks of sixteen units of the fixed-width forms (2 or 4 bytes) whose
 * characters are ASCII and not stop bytes, or code points with two-byte
 * codes (unicode_two_byte_unit): each block's lanes
 * are looked up in the table of BMP codes by one gather, and the lanes in
 * front of the first other one are written, one byte for ASCII and the two
 * bytes of a code, packed by a byte compress.  Goes on while whole blocks
 * are taken, the input holds another block and the room another 32 bytes.
 * Advances *out; returns the units consumed.
 */
template <class R>
__attribute__((target(UNICODE_GB18030_AVX512), noinline)) inline size_t unicode_bmp_blocks_avx512(
    const unsigned char *in, size_t units, unsigned char **out, const unsigned char *out_end,
    const gb18030_bmp_codes &codes, const unsigned char stop[3]) {
    const __m512i s0 = _mm512_set1_epi32(stop[0]);
    const __m512i s1 = _mm512_set1_epi32(stop[1]);
    const __m512i s2 = _mm512_set1_epi32(stop[2]);
    unsigned char *o = *out;
    size_t i = 0;
    while (i + UNICODE_BMP_BLOCK_UNITS <= units &&
           (size_t)(out_end - o) >= UNICODE_BMP_BLOCK_ROOM) {
        const __m512i u = unicode_units16_avx512<R>(in + R::unit * i);
        const __mmask16 ascii = _mm512_cmplt_epu32_mask(u, _mm512_set1_epi32(0x80));
        const __mmask16 stops = _mm512_cmpeq_epi32_mask(u, s0) | _mm512_cmpeq_epi32_mask(u, s1) |
                                _mm512_cmpeq_epi32_mask(u, s2);
        /* The BMP: the entries say the rest (unicode_two_byte_unit). */
        const __mmask16 in_range = _mm512_cmplt_epu32_mask(u, _mm512_set1_epi32(0x10000));
        const __mmask16 wide = (__mmask16)(in_range & ~ascii);
        /* 32-bit loads at 2-byte steps: the code is the low half. */
        const __m512i v = _mm512_and_si512(
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), wide, u, codes.code, 2),
            _mm512_set1_epi32(0xFFFF));
        const __mmask16 two = _mm512_mask_cmpge_epu32_mask(wide, v, _mm512_set1_epi32(0x8000));
        const unsigned good = (unsigned)((ascii & ~stops) | two);
        const unsigned n = (unsigned)__builtin_ctz(~good | 0x10000u);
        if (n == 0) break;
        /* Two bytes a lane, lead byte first: the code byte-swapped, or the
         * ASCII byte and one that is dropped. */
        const __m512i swapped =
            _mm512_and_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(0xFFFF, v, 8),
                                             _mm512_maskz_slli_epi32(0xFFFF, v, 8)),
                             _mm512_set1_epi32(0xFFFF));
        const __m512i words = _mm512_mask_mov_epi32(u, two, swapped);
        const __m256i bytes = _mm512_maskz_cvtepi32_epi16(0xFFFF, words);
        const uint32_t taken = n == 16 ? 0xFFFFu : (1u << n) - 1;
        const uint64_t keep = _pdep_u64(taken, 0x55555555u) | _pdep_u64(two & taken, 0xAAAAAAAAu);
        const __m512i packed = _mm512_maskz_compress_epi8(keep, _mm512_castsi256_si512(bytes));
        _mm512_mask_storeu_epi8(o, 0xFFFFFFFFull, packed);
        o += __builtin_popcountll(keep);
        /* The next block's input does not wait for this one's lookups. */
        if (n != 16) {
            i += n;
            break;
        }
        i += 16;
    }
    *out = o;
    return i;
}

/* Bytes a block of the UTF-8 kernel reads. */
inline constexpr size_t UNICODE_UTF8_BLOCK_BYTES = 64;

/* The place of the first byte of character k (from 0) of a block, given the
 * first bytes' bits; 64 where there is none. */
__attribute__((target("bmi,bmi2"))) UNICODE_GB18030_KERNEL unsigned start_of(uint64_t starts,
                                                                             unsigned k) {
    return (unsigned)_tzcnt_u64(_pdep_u64(1ull << k, starts));
}

/*
 * UTF-8 in blocks of 64 bytes: the leading characters of one to three bytes
 * that are ASCII and not stop bytes, or of the BMP with two-byte codes,
 * written in place: ASCII stays as it is, the two bytes of a code take the
 * place of a character's first two bytes, and the third byte of a
 * three-byte form is dropped by a byte compress.  Up to sixteen characters
 * beyond ASCII a block.
 *
 * The block is classified into masks, a bit a byte: continuation bytes, and
 * the continuation bytes that the lead bytes in front of them call for.  Up
 * to the first byte where the two differ (or a lead byte of four, or a stop
 * byte), every character is whole and framed as utf8_frame frames it, apart
 * from the ranges the lead byte narrows, which are checked on the code
 * points: a two-byte form below U+0080 or a three-byte form below U+0800 is
 * overlong, and one of the surrogates is none.  The lead bytes, packed, give
 * each lane the bytes of its character through one permutation; the codes,
 * packed, go to their places through one byte expand.  A block of ASCII
 * alone is copied whole.  Advances *out; returns the bytes consumed.
 */
__attribute__((target(UNICODE_GB18030_AVX512 ",avx512vbmi"), noinline)) inline size_t
unicode_utf8_blocks_avx512(const unsigned char *in, size_t left, unsigned char **out,
                           const unsigned char *out_end, const gb18030_bmp_codes &codes,
                           const unsigned char stop[3]) {
    const __m512i s0 = _mm512_set1_epi8((char)stop[0]);
    const __m512i s1 = _mm512_set1_epi8((char)stop[1]);
    const __m512i s2 = _mm512_set1_epi8((char)stop[2]);
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    /* Byte 4k + j of a lane's bytes: byte j of lane k's character. */
    const __m512i spread =
        _mm512_set_epi32(0x0F0F0F0F, 0x0E0E0E0E, 0x0D0D0D0D, 0x0C0C0C0C, 0x0B0B0B0B, 0x0A0A0A0A,
                         0x09090909, 0x08080808, 0x07070707, 0x06060606, 0x05050505, 0x04040404,
                         0x03030303, 0x02020202, 0x01010101, 0x00000000);
    unsigned char *o = *out;
    size_t i = 0;
    while (i + UNICODE_UTF8_BLOCK_BYTES <= left &&
           (size_t)(out_end - o) >= UNICODE_UTF8_BLOCK_BYTES) {
        const __m512i b = _mm512_loadu_si512(in + i);
        const uint64_t high = _mm512_movepi8_mask(b);
        const uint64_t stops = (_mm512_cmpeq_epi8_mask(b, s0) | _mm512_cmpeq_epi8_mask(b, s1) |
                                _mm512_cmpeq_epi8_mask(b, s2)) &
                               ~high;
        if ((high | stops) == 0) {
            _mm512_storeu_si512(o, b);
            o += 64;
            i += 64;
            continue;
        }
        const uint64_t cont = _mm512_cmpeq_epi8_mask(
            _mm512_and_si512(b, _mm512_set1_epi8((char)0xC0)), _mm512_set1_epi8((char)0x80));
        const uint64_t lead2 = _mm512_cmpeq_epi8_mask(
            _mm512_and_si512(b, _mm512_set1_epi8((char)0xE0)), _mm512_set1_epi8((char)0xC0));
        const uint64_t lead3 = _mm512_cmpeq_epi8_mask(
            _mm512_and_si512(b, _mm512_set1_epi8((char)0xF0)), _mm512_set1_epi8((char)0xE0));
        const uint64_t lead4 = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8((char)0xF0));
        const uint64_t wanted = lead2 << 1 | lead3 << 1 | lead3 << 2;
        const uint64_t bad = (cont ^ wanted) | lead4 | stops;
        const unsigned q = bad ? (unsigned)__builtin_ctzll(bad) : 64;
        const uint64_t before_q = q == 64 ? ~0ull : (1ull << q) - 1;
        /* A character whose continuation is called for at q (or behind the
         * block) is cut there: it is the last to start in front of q. */
        const bool cut =
            q == 64 ? (lead3 >> 62) != 0 || (lead2 >> 63) != 0 : ((wanted >> q) & 1) != 0;
        uint64_t leads = (lead2 | lead3) & before_q;
        if (cut) leads &= ~(1ull << (63 - __builtin_clzll(leads)));
        const unsigned count = (unsigned)__builtin_popcountll(leads);
        const unsigned lanes = count < 16 ? count : 16;
        /* Where the block ends when every lane converts: in front of the
         * seventeenth character beyond ASCII, of the cut one, or at q. */
        const unsigned block_end = count > 16 ? start_of(leads, 16)
                                   : cut
                                       ? 63 - (unsigned)__builtin_clzll((lead2 | lead3) & before_q)
                                       : q;

        const __m512i places =
            _mm512_maskz_permutexvar_epi8(~0ull, spread, _mm512_maskz_compress_epi8(leads, iota));
        const __m512i w = _mm512_maskz_permutexvar_epi8(
            ~0ull, _mm512_add_epi8(places, _mm512_set1_epi32(0x03020100)), b);
        const __m512i x0 = _mm512_and_si512(w, _mm512_set1_epi32(0xFF));
        const __m512i x1 =
            _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, w, 8), _mm512_set1_epi32(0x3F));
        const __m512i x2 =
            _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, w, 16), _mm512_set1_epi32(0x3F));
        const __mmask16 three_bytes = _mm512_cmpge_epu32_mask(x0, _mm512_set1_epi32(0xE0));
        const __m512i u2 = _mm512_or_si512(
            _mm512_maskz_slli_epi32(0xFFFF, _mm512_and_si512(x0, _mm512_set1_epi32(0x1F)), 6), x1);
        const __m512i u3 = _mm512_or_si512(
            _mm512_or_si512(
                _mm512_maskz_slli_epi32(0xFFFF, _mm512_and_si512(x0, _mm512_set1_epi32(0x0F)), 12),
                _mm512_maskz_slli_epi32(0xFFFF, x1, 6)),
            x2);
        const __m512i u = _mm512_mask_mov_epi32(u2, three_bytes, u3);
        const __mmask16 lane_mask = (__mmask16)(lanes == 16 ? 0xFFFFu : (1u << lanes) - 1);
        const __mmask16 framed =
            lane_mask &
            (_mm512_mask_cmpge_epu32_mask((__mmask16)~three_bytes, u, _mm512_set1_epi32(0x80)) |
             (_mm512_mask_cmpge_epu32_mask(three_bytes, u, _mm512_set1_epi32(0x800)) &
              _mm512_cmpge_epu32_mask(_mm512_sub_epi32(u, _mm512_set1_epi32(0xD800)),
                                      _mm512_set1_epi32(0x800))));
        const __m512i v = _mm512_and_si512(
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), framed, u, codes.code, 2),
            _mm512_set1_epi32(0xFFFF));
        const unsigned two = _mm512_mask_cmpge_epu32_mask(framed, v, _mm512_set1_epi32(0x8000));
        /* The lanes in front of the first that does not convert. */
        const unsigned n = (unsigned)__builtin_ctz(~two);
        const uint64_t taken = n >= count ? leads : _pdep_u64((1ull << n) - 1, leads);
        const unsigned end = n >= lanes ? block_end : start_of(leads, n);

        const __m512i swapped =
            _mm512_and_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(0xFFFF, v, 8),
                                             _mm512_maskz_slli_epi32(0xFFFF, v, 8)),
                             _mm512_set1_epi32(0xFFFF));
        const __m512i codes_packed =
            _mm512_castsi256_si512(_mm512_maskz_cvtepi32_epi16(0xFFFF, swapped));
        const __m512i placed = _mm512_mask_expand_epi8(b, taken | taken << 1, codes_packed);
        const uint64_t before_end = end == 64 ? ~0ull : (1ull << end) - 1;
        const uint64_t keep = before_end & ~((taken & lead3) << 2);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, placed));
        o += __builtin_popcountll(keep);
        i += end;
        /* On while the block ended at the sixteen lanes or at its own end;
         * the next block's input does not wait for this one's lookups where
         * the branch is foreseen. */
        if (n < lanes || end == 0 || (count <= 16 && !cut && q != 64)) break;
    }
    *out = o;
    return i;
}

#endif
