/*
 * The writers through which the run and block kernels store code points, one
 * per Unicode form: W::width bytes per character and W::store(out,
 * code_point); with SSE2, W::store_bytes16(out, bytes) for sixteen code
 * points below 0x100 given as bytes; the fixed-width ones also
 * W::store_lanes16 (AVX-512), the first count of sixteen 32-bit lanes.  The
 * variable-width UTF-8 writer has W::store_variable and W::store_room
 * instead.  All of them store unchecked: the kernels check the room.
 */
#ifndef KERNELS_UNICODE_WRITERS_X86_H
#define KERNELS_UNICODE_WRITERS_X86_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <immintrin.h>

#include "encodings/UTF-8.h"

/* The UTF-8 form of BMP code points for the variable-width kernels of
 * gb18030_runs_sse2.h: a three-byte form is stored as four bytes at once (the
 * fourth is overwritten by the next character or left beyond the count), so
 * four bytes of room are asked for. */
struct Utf8BmpWriter {
    static constexpr size_t store_room = 4;

    static size_t store_variable(unsigned char *out, uint32_t u) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (u >= 0x800 && u < 0x10000) {
            const uint32_t word = (0xE0u | u >> 12) | (0x80u | (u >> 6 & 0x3Fu)) << 8 |
                                  (0x80u | (u & 0x3Fu)) << 16;
            memcpy(out, &word, 4);
            return 3;
        }
#endif
        return utf8_store(out, u);
    }
};

/* The UTF-8 form of ASCII code points, one byte each: a fixed-width writer
 * (gb18030_runs_sse2.h) for runs of one-byte characters. */
struct Utf8AsciiWriter {
    static constexpr size_t width = 1;

    static void store(unsigned char *out, uint32_t code_point) { out[0] = (unsigned char)code_point; }
#if defined(__SSE2__)
    static void store_bytes16(unsigned char *out, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    }
#endif
};

/* The UTF-16 form of code points of the BMP, unchecked, for loops that
 * write many at a time (a fixed-width writer): one unit each. */
template <bool BigEndian>
struct Utf16Writer {
    static constexpr size_t width = 2;

    static void store(unsigned char *out, uint32_t code_point) {
        uint16_t unit = (uint16_t)code_point;
        if constexpr (BigEndian) unit = __builtin_bswap16(unit);
        memcpy(out, &unit, 2);
    }
#if defined(__SSE2__)
    /* Sixteen code points below 0x100, given as bytes: 32 bytes. */
    static void store_bytes16(unsigned char *out, __m128i bytes) {
        const __m128i zero = _mm_setzero_si128();
        __m128i *o = reinterpret_cast<__m128i *>(out);
        if constexpr (BigEndian) {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(zero, bytes));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(zero, bytes));
        } else {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(bytes, zero));
        }
    }
#endif
    /* The first count of sixteen code points, 32-bit lanes of values. */
    __attribute__((target("avx512f,avx512bw"))) static void
    store_lanes16(unsigned char *out, __m512i values, unsigned count) {
        /* Big-endian: the low two bytes of each lane swapped. */
        if constexpr (BigEndian)
            values = _mm512_shuffle_epi8(
                values, _mm512_set4_epi32((int)0x80800C0D, (int)0x80800809, (int)0x80800405,
                                          (int)0x80800001));
        _mm512_mask_cvtepi32_storeu_epi16(out, (__mmask16)((1u << count) - 1), values);
    }
};

/* The UTF-32 form of code points, unchecked, for loops that write many at
 * a time (a fixed-width writer). */
template <bool BigEndian>
struct Utf32Writer {
    static constexpr size_t width = 4;

    static void store(unsigned char *out, uint32_t code_point) {
        if constexpr (BigEndian) code_point = __builtin_bswap32(code_point);
        memcpy(out, &code_point, 4);
    }
#if defined(__SSE2__)
    /* Sixteen code points below 0x100, given as bytes: 64 bytes. */
    static void store_bytes16(unsigned char *out, __m128i bytes) {
        const __m128i zero = _mm_setzero_si128();
        __m128i *o = reinterpret_cast<__m128i *>(out);
        if constexpr (BigEndian) {
            /* 00 b: 16-bit halves; 00 00 00 b: big-endian 32-bit values. */
            const __m128i low = _mm_unpacklo_epi8(zero, bytes);
            const __m128i high = _mm_unpackhi_epi8(zero, bytes);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(zero, low));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(zero, low));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(zero, high));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(zero, high));
        } else {
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(high, zero));
        }
    }
#endif
    /* The first count of sixteen code points, 32-bit lanes of values. */
    __attribute__((target("avx512f,avx512bw"))) static void
    store_lanes16(unsigned char *out, __m512i values, unsigned count) {
        if constexpr (BigEndian)
            values = _mm512_shuffle_epi8(
                values, _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203));
        _mm512_mask_storeu_epi32(out, (__mmask16)((1u << count) - 1), values);
    }
};

/* The UCS-4BE form of code points, unchecked, for loops that write many at a
 * time (a fixed-width writer): the four bytes of
 * UTF-32BE, for any 32-bit value. */
using Ucs4beWriter = Utf32Writer<true>;

#endif
