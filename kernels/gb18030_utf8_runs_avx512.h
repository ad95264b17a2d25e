/* SPDX-License-Identifier: MIT */
/*
 * GB18030 -> UTF-8 sixteen two-byte characters at a time, at the AVX-512
 * level with VBMI: sixteen byte pairs range-checked as gb18030_is_two_byte
 * does, their values gathered from the dense table, and where they are
 * U+0800-U+FFFF (three-byte UTF-8, nearly every Chinese character) their 48
 * bytes formed lane by lane and packed by one byte permutation.  The leading
 * pairs that qualify are written with one masked store, so nothing is
 * written behind the last of them; the first pair that does not qualify (a
 * one-byte character, a four-byte form, illegal bytes, a character below
 * U+0800) ends the group and is left to the caller.
 *
 * Callers run these only at the AVX-512 level (KERNEL_AVX512, which has VBMI
 * and VL).
 */
#ifndef KERNELS_GB18030_UTF8_RUNS_AVX512_H
#define KERNELS_GB18030_UTF8_RUNS_AVX512_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
#include "kernels/gb18030_runs.h"

#define GB18030_UTF8_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,bmi,bmi2"

/* Input bytes and output room one group needs. */
inline constexpr size_t GB18030_UTF8_GROUP_READ = 32;
inline constexpr size_t GB18030_UTF8_GROUP_ROOM = 48;

/* The leading two-byte characters of the sixteen pairs at in[0 .. 32) whose
 * code points are U+0800-U+FFFF, written as UTF-8 at out (three bytes each,
 * out has room for 48); returns how many. */
template <class M>
__attribute__((target(GB18030_UTF8_TARGET))) inline unsigned gb18030_utf8_group_vbmi(
    const unsigned char *in, unsigned char *out) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i lead = _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
    const __m256i trail = _mm256_srli_epi16(v, 8);
    const __mmask16 two_byte =
        _mm256_cmplt_epu16_mask(_mm256_sub_epi16(lead, _mm256_set1_epi16(GB18030_LEAD_MIN)),
                                _mm256_set1_epi16(GB18030_LEADS)) &
        _mm256_cmplt_epu16_mask(_mm256_sub_epi16(trail, _mm256_set1_epi16(GB18030_TRAIL_MIN)),
                                _mm256_set1_epi16(GB18030_TRAIL_SPAN)) &
        _mm256_cmpneq_epu16_mask(trail, _mm256_set1_epi16(GB18030_TRAIL_GAP));
    if ((two_byte & 1) == 0) return 0;
    /* gbk_index_guess, sixteen bits a lane, as the sum of gb18030_layout.h
     * (the largest index fits). */
    __m256i index =
        _mm256_add_epi16(_mm256_mullo_epi16(lead, _mm256_set1_epi16(GB18030_TRAILS)), trail);
    index =
        _mm256_add_epi16(index, _mm256_cmpgt_epi16(trail, _mm256_set1_epi16(GB18030_TRAIL_GAP)));
    index = _mm256_sub_epi16(index, _mm256_set1_epi16(GB18030_TWO_BYTE_INDEX_BASE));
    /* The zero-masking forms throughout: g++ 12 warns about the plain ones'
     * undefined start value. */
    constexpr __mmask16 all = 0xFFFF;
    const __m512i u = _mm512_maskz_and_epi32(
        all,
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), two_byte,
                                    _mm512_maskz_cvtepu16_epi32(all, index), M::two_byte, 2),
        _mm512_set1_epi32(0xFFFF));
    const __mmask16 three_byte = _mm512_cmpge_epu32_mask(u, _mm512_set1_epi32(0x800));
    const unsigned taken = (unsigned)__builtin_ctz(~(unsigned)(two_byte & three_byte) | 0x10000u);
    /* Lane: E0 | u >> 12, 80 | (u >> 6 & 3F), 80 | (u & 3F), then a byte
     * not stored. */
    const __m512i b0 = _mm512_maskz_srli_epi32(all, u, 12);
    const __m512i b1 =
        _mm512_maskz_and_epi32(all, _mm512_maskz_slli_epi32(all, u, 2), _mm512_set1_epi32(0x3F00));
    const __m512i b2 = _mm512_maskz_and_epi32(all, _mm512_maskz_slli_epi32(all, u, 16),
                                              _mm512_set1_epi32(0x3F0000));
    const __m512i words =
        _mm512_maskz_or_epi32(all, _mm512_maskz_or_epi32(all, b0, b1),
                              _mm512_maskz_or_epi32(all, b2, _mm512_set1_epi32(0x8080E0)));
    const __m512i pack = _mm512_set_epi8(
        63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 62, 61, 60, 58, 57, 56, 54,
        53, 52, 50, 49, 48, 46, 45, 44, 42, 41, 40, 38, 37, 36, 34, 33, 32, 30, 29, 28, 26, 25, 24,
        22, 21, 20, 18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
    const __m512i bytes = _mm512_maskz_permutexvar_epi8(~0ull, pack, words);
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, 3 * taken), bytes);
    return taken;
}

/*
 * The two-byte characters at in[0 .. left) and the lone one-byte characters
 * between them that are not stop bytes, in groups while a group's input and
 * room are there; stops in front of the first character a group does not
 * take that is not such a one-byte character.  Advances *out; returns the
 * bytes consumed.
 */
template <class M = Gb18030Dense2000>
__attribute__((target(GB18030_UTF8_TARGET), noinline)) size_t gb18030_two_byte_run_utf8_vbmi(
    const unsigned char *in, size_t left, unsigned char **out, const unsigned char *out_end,
    const unsigned char stop[3]) {
    const unsigned char *p = in;
    const unsigned char *const end = in + left;
    unsigned char *o = *out;
    while ((size_t)(end - p) >= GB18030_UTF8_GROUP_READ &&
           (size_t)(out_end - o) >= GB18030_UTF8_GROUP_ROOM) {
        const unsigned n = gb18030_utf8_group_vbmi<M>(p, o);
        p += 2 * n;
        o += 3 * n;
        if (n == 16) continue;
        /* A lone one-byte character in front of more two-byte ones. */
        if (*p >= MSB || gb18030_is_stop(*p, stop) || p[1] < MSB) break;
        *o++ = *p++;
    }
    *out = o;
    return (size_t)(p - in);
}

#endif
