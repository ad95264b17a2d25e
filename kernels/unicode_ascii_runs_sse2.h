/*
 * Runs of characters below U+0080 in a fixed-width Unicode source (UTF-16,
 * UTF-32, UCS-4, either byte order), written as one byte each: ASCII is the
 * same bytes in GB18030.  SSE2, part of every x86-64 CPU, with the scalar
 * loop it must equal behind it and everywhere else.
 */
#ifndef KERNELS_UNICODE_ASCII_RUNS_SSE2_H
#define KERNELS_UNICODE_ASCII_RUNS_SSE2_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/gb18030_runs.h"

/* The unit of Unit bytes at in, in the byte order BigEndian. */
template <size_t Unit, bool BigEndian>
inline uint32_t unicode_unit(const unsigned char *in) {
    uint32_t v = 0;
    for (size_t i = 0; i < Unit; ++i) v = v << 8 | in[BigEndian ? i : Unit - 1 - i];
    return v;
}

/*
 * The leading units of in[0 .. Unit * max) below 0x80 that are not stop
 * bytes, written at out one byte each; returns how many.  Sixteen bytes at
 * a time with Simd (on x86-64), one unit at a time without.
 */
template <size_t Unit, bool BigEndian, bool Simd>
GB18030_KERNEL size_t unicode_ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                        const unsigned char stop[3]) {
    static_assert(Unit == 2 || Unit == 4);
    size_t i = 0;
#if defined(__SSE2__)
  if constexpr (Simd) {
    constexpr size_t per = 16 / Unit;
    /* Bits that must be clear in a unit loaded little-endian: all but the
     * low seven of the value. */
    const __m128i high = Unit == 2 ? _mm_set1_epi16(BigEndian ? (short)0x80FF : (short)0xFF80)
                                   : _mm_set1_epi32(BigEndian ? (int)0x80FFFFFF : (int)0xFFFFFF80);
    const __m128i stop0 = _mm_set1_epi8((char)stop[0]);
    const __m128i stop1 = _mm_set1_epi8((char)stop[1]);
    const __m128i stop2 = _mm_set1_epi8((char)stop[2]);
    while (i + per <= max) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + Unit * i));
        const __m128i wide = Unit == 2 ? _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())
                                       : _mm_cmpeq_epi32(_mm_and_si128(v, high), _mm_setzero_si128());
        /* The values, one byte each, in the low per bytes. */
        if constexpr (BigEndian) v = Unit == 2 ? _mm_srli_epi16(v, 8) : _mm_srli_epi32(v, 24);
        __m128i bytes = Unit == 2 ? _mm_packus_epi16(v, v)
                                  : _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_packs_epi32(v, v));
        const __m128i ok_wide = Unit == 2 ? _mm_packs_epi16(wide, wide)
                                          : _mm_packs_epi16(_mm_packs_epi32(wide, wide),
                                                            _mm_packs_epi32(wide, wide));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, stop0), _mm_cmpeq_epi8(bytes, stop1)),
                         _mm_cmpeq_epi8(bytes, stop2));
        const unsigned ok =
            (unsigned)_mm_movemask_epi8(_mm_andnot_si128(stops, ok_wide)) & ((1u << per) - 1);
        const size_t take = ok == (1u << per) - 1 ? per : (size_t)__builtin_ctz(~ok);
        if constexpr (Unit == 2)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), bytes);
        else {
            const int four = _mm_cvtsi128_si32(bytes);
            memcpy(out + i, &four, 4);
        }
        i += take;
        if (take != per) return i;
    }
  }
#endif
    for (; i < max; ++i) {
        const uint32_t u = unicode_unit<Unit, BigEndian>(in + Unit * i);
        if (u >= 0x80 || gb18030_is_stop((unsigned char)u, stop)) break;
        out[i] = (unsigned char)u;
    }
    return i;
}

#endif
