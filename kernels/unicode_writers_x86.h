/* SPDX-License-Identifier: MIT */
/*
 * The SIMD stores of the fixed-width writers (unicode_writers.h), for the
 * x86 run and block kernels:
 *   writer_store_bytes16<W>(out, bytes)    sixteen code points below 0x100,
 *                                          given as bytes (SSE2);
 *   writer_store_lanes16<W>(out, values, count)
 *                                          the first count of sixteen code
 *                                          points in 32-bit lanes (AVX-512),
 *                                          for the forms of two and four
 *                                          bytes (writer_has_lanes16).
 */
#ifndef KERNELS_UNICODE_WRITERS_X86_H
#define KERNELS_UNICODE_WRITERS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "kernels/unicode_writers.h"

template <class W>
inline constexpr bool writer_has_lanes16 = W::width == 2 || W::width == 4;

template <class W>
inline void writer_store_bytes16(unsigned char *out, __m128i bytes) {
    __m128i *o = reinterpret_cast<__m128i *>(out);
    const __m128i zero = _mm_setzero_si128();
    if constexpr (W::width == 1) {
        _mm_storeu_si128(o, bytes);
    } else if constexpr (W::width == 2) {
        if constexpr (W::big_endian) {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(zero, bytes));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(zero, bytes));
        } else {
            _mm_storeu_si128(o, _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(bytes, zero));
        }
    } else if constexpr (W::big_endian) {
        static_assert(W::width == 4);
        /* 00 b: 16-bit halves; 00 00 00 b: big-endian 32-bit values. */
        const __m128i low = _mm_unpacklo_epi8(zero, bytes);
        const __m128i high = _mm_unpackhi_epi8(zero, bytes);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(zero, low));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(zero, low));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(zero, high));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(zero, high));
    } else {
        static_assert(W::width == 4);
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(high, zero));
    }
}

template <class W>
__attribute__((target("avx512f,avx512bw"))) inline void writer_store_lanes16(unsigned char *out,
                                                                             __m512i values,
                                                                             unsigned count) {
    static_assert(writer_has_lanes16<W>);
    const __mmask16 taken = (__mmask16)((1u << count) - 1);
    if constexpr (W::width == 2) {
        /* Big-endian: the low two bytes of each lane swapped. */
        if constexpr (W::big_endian)
            values =
                _mm512_shuffle_epi8(values, _mm512_set4_epi32((int)0x80800C0D, (int)0x80800809,
                                                              (int)0x80800405, (int)0x80800001));
        _mm512_mask_cvtepi32_storeu_epi16(out, taken, values);
    } else {
        if constexpr (W::big_endian)
            values = _mm512_shuffle_epi8(
                values, _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203));
        _mm512_mask_storeu_epi32(out, taken, values);
    }
}

#endif
