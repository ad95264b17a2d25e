/* SPDX-License-Identifier: MIT */
/*
 * GB18030 -> UTF-8 a block of 64 input bytes at a time, at the AVX-512 level
 * (BW and VBMI2), for text that mixes one-byte and two-byte characters at any
 * rhythm.  The block is classified and its characters found as in
 * gb18030_blocks_x86.h, which also gathers the two-byte characters' values
 * from the dense table and forms the code points sixteen at a time
 * (gb18030_group_values_vbmi2).  Each group of sixteen is then written as
 * UTF-8 of variable width: every lane's form (one byte below U+0080, two
 * below U+0800, three above; the values are in the BMP) made in its 32-bit
 * lane, the bytes that belong to the forms packed together by a byte mask,
 * and written with one masked store of exactly those bytes, so nothing is
 * written behind the last character.  The one-byte characters in front of a
 * block's first two-byte character and behind its last are copied as they
 * are (real text has long stretches of ASCII), so the groups take only the
 * characters between.
 *
 * A block is taken as gb18030_blocks_x86.h's blocks are: up to the first
 * character that is neither a one-byte character outside the stop bytes nor
 * a two-byte character.  Four-byte forms of the BMP there are written one by
 * one and the blocks go on, unless two blocks in a row stopped in their
 * first half (where four-byte forms are that dense, blocks cost more than
 * they save); anything else is left to the caller.
 *
 * Callers run these only at the AVX-512 level (KERNEL_AVX512).
 */
#ifndef KERNELS_GB18030_UTF8_BLOCKS_X86_H
#define KERNELS_GB18030_UTF8_BLOCKS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/UTF-8.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"
#include "kernels/gb18030_blocks_x86.h"
#include "kernels/unicode_writers.h"

#define GB18030_UTF8_BLOCK_TARGET "avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt"

/* Output room a block needs: its 64 bytes as 32 two-byte characters of
 * three-byte UTF-8, the most a block writes. */
inline constexpr size_t GB18030_UTF8_BLOCK_ROOM = 3 * GB18030_BLOCK_BYTES / 2;

/* Group G of sixteen packed characters, count of them taken, written as
 * UTF-8 at out; returns the end of what was written. */
template <int G>
__attribute__((target(GB18030_UTF8_BLOCK_TARGET))) GB18030_BLOCK_STEP unsigned char *
gb18030_utf8_group_vbmi2(__m512i first, uint64_t two_byte, __m512i values_lo, __m512i values_hi,
                         unsigned count, unsigned char *out) {
    const __m512i u = gb18030_group_values_vbmi2<G>(first, two_byte, values_lo, values_hi);
    /* The zero-masking forms throughout: g++ 12 warns about the plain ones'
     * undefined start value. */
    constexpr __mmask16 all = 0xFFFF;
    /* Lane: E0 | u >> 12, 80 | (u >> 6 & 3F), 80 | (u & 3F), 0. */
    const __m512i three = _mm512_maskz_or_epi32(
        all,
        _mm512_maskz_or_epi32(all, _mm512_maskz_srli_epi32(all, u, 12),
                              _mm512_maskz_and_epi32(all, _mm512_maskz_slli_epi32(all, u, 2),
                                                     _mm512_set1_epi32(0x3F00))),
        _mm512_maskz_or_epi32(all,
                              _mm512_maskz_and_epi32(all, _mm512_maskz_slli_epi32(all, u, 16),
                                                     _mm512_set1_epi32(0x3F0000)),
                              _mm512_set1_epi32(0x8080E0)));
    /* Lane: C0 | u >> 6, 80 | (u & 3F), 0, 0. */
    const __m512i two = _mm512_maskz_or_epi32(
        all,
        _mm512_maskz_or_epi32(all, _mm512_maskz_srli_epi32(all, u, 6),
                              _mm512_maskz_and_epi32(all, _mm512_maskz_slli_epi32(all, u, 8),
                                                     _mm512_set1_epi32(0x3F00))),
        _mm512_set1_epi32(0x80C0));
    __m512i words =
        _mm512_mask_mov_epi32(three, _mm512_cmplt_epu32_mask(u, _mm512_set1_epi32(0x800)), two);
    words = _mm512_mask_mov_epi32(words, _mm512_cmplt_epu32_mask(u, _mm512_set1_epi32(0x80)), u);
    /* A form's bytes: its first (which is zero for U+0000) and the nonzero
     * ones behind it, every byte behind a form being zero. */
    const uint64_t first_bytes = 0x1111111111111111ull;
    const uint64_t bytes =
        (_mm512_test_epi8_mask(words, words) | first_bytes) & _bzhi_u64(~0ull, 4 * count);
    const __m512i packed = _mm512_maskz_compress_epi8(bytes, words);
    const unsigned length = (unsigned)__builtin_popcountll(bytes);
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, length), packed);
    return out + length;
}

/* The characters c of the block at in, written as UTF-8 at out; returns the
 * end of what was written. */
template <class M>
__attribute__((target(GB18030_UTF8_BLOCK_TARGET))) GB18030_BLOCK_STEP unsigned char *
gb18030_utf8_block_chars_vbmi2(const unsigned char *in, const Gb18030BlockChars &c,
                               unsigned char *out) {
    const __m512i block = _mm512_loadu_si512(in);
    const size_t head = c.leads == 0 ? c.bytes : (size_t)__builtin_ctzll(c.leads);
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, (unsigned)head), block);
    out += head;
    if (c.leads == 0) return out;
    /* Behind the last two-byte character (its first byte is below 63). */
    const size_t middle_end = 65 - (size_t)__builtin_clzll(c.leads);
    const uint64_t middle =
        c.starts & _bzhi_u64(~0ull, (unsigned)middle_end) & ~_bzhi_u64(~0ull, (unsigned)head);
    const __m512i first = _mm512_maskz_compress_epi8(middle, block);
    const uint64_t two = _pext_u64(c.leads, middle);
    __m512i lo, hi;
    gb18030_two_byte_values_vbmi2<M>(in, block, c.leads, &lo, &hi);
    const unsigned n = (unsigned)__builtin_popcountll(middle);
    auto count = [n](unsigned g) { return n - 16 * g < 16 ? n - 16 * g : 16u; };
    out = gb18030_utf8_group_vbmi2<0>(first, two, lo, hi, count(0), out);
    if (n > 16) out = gb18030_utf8_group_vbmi2<1>(first, two, lo, hi, count(1), out);
    if (n > 32) out = gb18030_utf8_group_vbmi2<2>(first, two, lo, hi, count(2), out);
    if (n > 48) out = gb18030_utf8_group_vbmi2<3>(first, two, lo, hi, count(3), out);
    const uint64_t tail =
        _bzhi_u64(~0ull, (unsigned)c.bytes) & ~_bzhi_u64(~0ull, (unsigned)middle_end);
    const size_t tail_bytes = c.bytes > middle_end ? c.bytes - middle_end : 0;
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, (unsigned)tail_bytes),
                            _mm512_maskz_compress_epi8(tail, block));
    return out + tail_bytes;
}

/* A four-byte form of the BMP at p[0 .. 4), written as UTF-8 at *out (room
 * for Utf8BmpWriter::store_room bytes); false, with nothing written, for
 * anything else.  So that the blocks go on behind a four-byte form they stop
 * at. */
template <class M>
GB18030_BLOCK_STEP bool gb18030_utf8_bmp_four_byte(const unsigned char *p, unsigned char **out) {
    const bool framed = gb18030_is_lead(p[0]) && gb18030_is_digit(p[1]) && gb18030_is_lead(p[2]) &&
                        gb18030_is_digit(p[3]);
    if (!framed) return false;
    const uint32_t k = gb4_linear_index(mb_to_inc(p, 4));
    if (k >= GBK4_UNICODE_TAB_LEN) return false;
    *out += Utf8BmpWriter::store_variable(*out, M::four_byte[k]);
    return true;
}

/* Behind a block that stopped: the four-byte forms of the BMP at *p, as far
 * as input and room go, written, so that the blocks go on behind them; false
 * where there is none, and the blocks stop.  A table with holes has no
 * four-byte codes.  Advances *p and *out. */
template <class M>
GB18030_BLOCK_STEP bool gb18030_utf8_four_byte_forms(const unsigned char **p,
                                                     const unsigned char *end, unsigned char **out,
                                                     const unsigned char *out_end) {
    if constexpr (M::holes) {
        return false;
    } else {
        bool any = false;
        while ((size_t)(end - *p) >= 4 && (size_t)(out_end - *out) >= Utf8BmpWriter::store_room &&
               gb18030_utf8_bmp_four_byte<M>(*p, out)) {
            *p += 4;
            any = true;
        }
        return any;
    }
}

/*
 * Blocks at in[0 .. left) while a block's input (GB18030_BLOCK_READ bytes)
 * and room (GB18030_UTF8_BLOCK_ROOM bytes before out_end) are there, each
 * taken up to its first character not taken; stops behind a block that was
 * not taken whole, unless it stopped in front of four-byte forms that are
 * then written, and in front of the second of two blocks in a row that
 * would stop in their first half.  Advances *out; returns the bytes
 * consumed.
 */
template <class M = Gb18030Dense2000>
__attribute__((target(GB18030_UTF8_BLOCK_TARGET), noinline)) size_t gb18030_utf8_blocks_avx512(
    const unsigned char *in, size_t left, unsigned char **out, const unsigned char *out_end,
    const unsigned char stop[3]) {
    const unsigned char *p = in;
    const unsigned char *const end = in + left;
    unsigned char *o = *out;
    bool stopped_early = false;
    while ((size_t)(end - p) >= GB18030_BLOCK_READ &&
           (size_t)(out_end - o) >= GB18030_UTF8_BLOCK_ROOM) {
        const Gb18030BlockMasks m = gb18030_classify_avx512(p, stop);
        if ((m.high | m.stop) == 0) {
            _mm512_storeu_si512(o, _mm512_loadu_si512(p));
            p += GB18030_BLOCK_BYTES;
            o += GB18030_BLOCK_BYTES;
            continue;
        }
        Gb18030BlockChars c = gb18030_block_chars(m);
        if constexpr (M::holes) gb18030_block_cut_at_hole<M>(p, &c);
        /* Two blocks in a row that stop in their first half: text dense in
         * characters that end a block, left to the caller. */
        const bool early = !c.go_on && c.bytes < GB18030_BLOCK_BYTES / 2;
        if (early && stopped_early) break;
        stopped_early = early;
        o = gb18030_utf8_block_chars_vbmi2<M>(p, c, o);
        p += c.bytes;
        if (c.go_on) continue;
        if (!gb18030_utf8_four_byte_forms<M>(&p, end, &o, out_end)) break;
    }
    *out = o;
    return (size_t)(p - in);
}

#endif
