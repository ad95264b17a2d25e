/* SPDX-License-Identifier: MIT */
/*
 * The runs of gb18030_runs.h sixteen bytes at a time with SSE2, part of every
 * x86-64 CPU: the same results as the plain versions, which finish what is
 * left of the input behind the last whole sixteen bytes.  And the look-ahead
 * of the fixed-width block loops for four-byte forms.
 */
#ifndef KERNELS_GB18030_RUNS_X86_H
#define KERNELS_GB18030_RUNS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "kernels/gb18030_runs.h"
#include "kernels/unicode_writers_x86.h"

/* gb18030_stray_byte_run. */
GB18030_KERNEL size_t gb18030_stray_byte_run_sse2(const unsigned char *in, size_t max) {
    size_t i = 0;
    const __m128i x80 = _mm_set1_epi8((char)0x80);
    const __m128i xff = _mm_set1_epi8((char)0xFF);
    while (i + 16 <= max) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const unsigned stray = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, x80), _mm_cmpeq_epi8(v, xff)));
        if (stray != 0xFFFF) return i + (size_t)__builtin_ctz(~stray);
        i += 16;
    }
    return i + gb18030_stray_byte_run(in + i, max - i);
}

/* gb18030_ascii_run. */
template <class W>
GB18030_KERNEL size_t gb18030_ascii_run_sse2(const unsigned char *in, size_t max,
                                             unsigned char *out, const unsigned char stop[3]) {
    size_t i = 0;
    const __m128i stop0 = _mm_set1_epi8((char)stop[0]);
    const __m128i stop1 = _mm_set1_epi8((char)stop[1]);
    const __m128i stop2 = _mm_set1_epi8((char)stop[2]);
    while (i + 16 <= max) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, stop0), _mm_cmpeq_epi8(bytes, stop1)),
                         _mm_cmpeq_epi8(bytes, stop2));
        const unsigned others = (unsigned)_mm_movemask_epi8(_mm_or_si128(bytes, stops));
        if (others != 0) {
            /* The plain bytes in front of the first other one. */
            max = i + (size_t)__builtin_ctz(others);
            for (; i < max; ++i) W::store(out + W::width * i, in[i]);
            return i;
        }
        writer_store_bytes16<W>(out + W::width * i, bytes);
        i += 16;
    }
    return gb18030_ascii_tail<W>(in, i, max, out, stop);
}

/* Whether a four-byte form may start in the sixteen bytes at p (a high byte
 * with a digit behind it; a second byte with a digit behind it looks the
 * same), where a block would stop having taken too little to pay for
 * itself.  At the input's last bytes (left < 17) only the first character is
 * looked at. */
GB18030_KERNEL bool gb18030_four_byte_form_near_sse2(const unsigned char *p, size_t left) {
    if (left < 17) return p[0] >= MSB && gb18030_is_digit(p[1]);
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    const __m128i digit = _mm_and_si128(
        _mm_cmpgt_epi8(next, _mm_set1_epi8((char)(GB18030_DIGIT_MIN - 1))),
        _mm_cmplt_epi8(next, _mm_set1_epi8((char)(GB18030_DIGIT_MIN + GB18030_DIGITS))));
    return (_mm_movemask_epi8(now) & _mm_movemask_epi8(digit)) != 0;
}

#endif
