/* SPDX-License-Identifier: MIT */
/*
 * GB18030 -> UTF-8 a block of 64 input bytes at a time at the AVX2 level,
 * for text that mixes one-byte and two-byte characters at any rhythm
 * (real Chinese text has a few two-byte characters between its stretches of
 * ASCII, so the runs of one kind last a handful of characters and their
 * dispatch costs more than the characters).
 *
 * The block is classified and its characters found as in gb18030_blocks_x86.h
 * (gb18030_classify_avx2, gb18030_block_chars).  The one-byte
 * characters in front of the block's first two-byte character are copied
 * with one 64-byte store, those behind its last with a copy of exactly their
 * length; the characters between are written one by one with no branch on
 * their kind or width: a two-byte character's value from the dense table,
 * its two or three UTF-8 bytes formed arithmetically, and four bytes stored
 * for every character whatever its width; eight two-byte characters in a row
 * are gathered and written together instead.  (The same blocks without the
 * gathers measured no faster than the SSE2 level's runs, which it keeps.)
 *
 * So these blocks store up to 64 bytes behind the end of what they write
 * (GB18030_UTF8_BLOCK_SLACK), inside the room they are given and never
 * behind it.  Blocks are taken, and four-byte forms of the BMP in front of
 * which a block stopped written, as at the AVX-512 level
 * (gb18030_utf8_blocks_x86.h).
 */
#ifndef KERNELS_GB18030_UTF8_BLOCKS_AVX2_H
#define KERNELS_GB18030_UTF8_BLOCKS_AVX2_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/encoding_common.h"
#include "encodings/gb18030_dense_tab.h"
#include "kernels/gb18030_blocks_x86.h"
#include "kernels/gb18030_utf8_blocks_x86.h"
#include "kernels/unicode_writers.h"

/* Bytes stored behind the end of what a block writes, at most. */
inline constexpr size_t GB18030_UTF8_BLOCK_SLACK = GB18030_BLOCK_BYTES;

/* Output room a block of these levels needs. */
inline constexpr size_t GB18030_UTF8_STORE_BLOCK_ROOM =
    GB18030_UTF8_BLOCK_ROOM + GB18030_UTF8_BLOCK_SLACK;

/* The character at in, one-byte or two-byte, as UTF-8 stored in four bytes at
 * out; returns its length.  Every two-byte code's value is U+0080-U+FFFF
 * (the dense table's invariant): its two-byte form is the three-byte one
 * without the first byte and with the lead mark of two. */
template <class M = Gb18030Dense2000>
GB18030_BLOCK_STEP size_t gb18030_utf8_store_char(const unsigned char *in, unsigned char *out) {
    const uint32_t b0 = in[0];
    const uint32_t multi = b0 >> 7;
    const uint32_t index = multi ? gbk_index_guess((unsigned char)b0, in[1]) : 0u;
    const uint32_t u = M::two_byte[index];
    const uint32_t below_800 = u < 0x800u;
    const uint32_t three_bytes =
        (0xE0u | u >> 12) | (0x80u | (u >> 6 & 0x3Fu)) << 8 | (0x80u | (u & 0x3Fu)) << 16;
    const uint32_t multi_bytes = (three_bytes >> (8u * below_800)) ^ (below_800 << 6);
    const uint32_t word = multi ? multi_bytes : b0;
    memcpy(out, &word, 4);
    return multi ? 3u - below_800 : 1u;
}

/*
 * Eight two-byte characters at in[0 .. 16), range-valid, at the AVX2 level:
 * their values gathered and, where all of them are U+0800-U+FFFF (three-byte
 * UTF-8, nearly every Chinese character), their 24 bytes formed lane by lane
 * and packed by a byte shuffle in each 128-bit half.  Writes the 24 bytes at
 * out (storing four more behind) and returns true, or writes nothing and
 * returns false.
 */
template <class M = Gb18030Dense2000>
__attribute__((target("avx2,bmi,bmi2"))) GB18030_BLOCK_STEP bool gb18030_utf8_two_byte_chars8_avx2(
    const unsigned char *in, unsigned char *out) {
    const __m256i pairs =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)));
    const __m256i lead = _mm256_and_si256(pairs, _mm256_set1_epi32(0xFF));
    const __m256i trail = _mm256_srli_epi32(pairs, 8);
    /* gbk_index_guess: the comparison's all-ones lanes subtract the gap. */
    __m256i index = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(lead, _mm256_set1_epi32(GB18030_LEAD_MIN)),
                           _mm256_set1_epi32(GB18030_TRAILS)),
        _mm256_sub_epi32(trail, _mm256_set1_epi32(GB18030_TRAIL_MIN)));
    index =
        _mm256_add_epi32(index, _mm256_cmpgt_epi32(trail, _mm256_set1_epi32(GB18030_TRAIL_GAP)));
    /* The table has padding behind its last value for the 32-bit loads. */
    const __m256i u = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(M::two_byte), index, 2),
        _mm256_set1_epi32(0xFFFF));
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x800), u);
    if (!_mm256_testz_si256(below, below)) return false;
    /* Lane: E0 | u >> 12, 80 | (u >> 6 & 3F), 80 | (u & 3F), then a byte
     * the shuffle drops. */
    const __m256i words = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(u, 12),
                        _mm256_and_si256(_mm256_slli_epi32(u, 2), _mm256_set1_epi32(0x3F00))),
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(u, 16), _mm256_set1_epi32(0x3F0000)),
                        _mm256_set1_epi32(0x8080E0)));
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i bytes = _mm256_shuffle_epi8(words, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm256_extracti128_si256(bytes, 1));
    return true;
}

/* Eight two-byte characters in a row: their first bytes' bits in a mask of
 * starts. */
inline constexpr uint64_t GB18030_EIGHT_LEADS = 0x5555;

/* The characters c of the block at in, written as UTF-8 at out (room for
 * GB18030_UTF8_STORE_BLOCK_ROOM bytes), eight two-byte characters in a row
 * together where they are all three-byte UTF-8; returns the end of what was
 * written. */
template <class M = Gb18030Dense2000>
__attribute__((target("avx2,bmi,bmi2"))) GB18030_BLOCK_STEP unsigned char *
gb18030_utf8_block_chars_avx2(const unsigned char *in, const Gb18030BlockChars &c,
                              unsigned char *out) {
    memcpy(out, in, GB18030_BLOCK_BYTES);
    const size_t head = c.leads == 0 ? c.bytes : (size_t)__builtin_ctzll(c.leads);
    out += head;
    if (c.leads == 0) return out;
    /* Behind the last two-byte character (its first byte is below 63). */
    const size_t middle_end = 64 - (size_t)__builtin_clzll(c.leads) + 1;
    uint64_t middle = c.starts & (~0ull >> (64 - middle_end)) & (~0ull << head);
    while (middle != 0) {
        const unsigned i = (unsigned)__builtin_ctzll(middle);
        if (i + 16 <= middle_end && (c.leads >> i & GB18030_EIGHT_LEADS) == GB18030_EIGHT_LEADS &&
            gb18030_utf8_two_byte_chars8_avx2<M>(in + i, out)) {
            out += 24;
            middle &= ~(0xFFFFull << i);
            continue;
        }
        out += gb18030_utf8_store_char<M>(in + i, out);
        middle &= middle - 1;
    }
    const size_t tail = c.bytes > middle_end ? c.bytes - middle_end : 0;
    memcpy(out, in + middle_end, tail);
    return out + tail;
}

/*
 * Blocks at in[0 .. left) while a block's input (GB18030_BLOCK_READ bytes)
 * and room (GB18030_UTF8_STORE_BLOCK_ROOM bytes before out_end) are there,
 * taken as gb18030_utf8_blocks_avx512 takes them.  Advances *out; returns the
 * bytes consumed.
 */
template <class M = Gb18030Dense2000>
__attribute__((target("avx2,bmi,bmi2"), noinline)) inline size_t gb18030_utf8_blocks_avx2(
    const unsigned char *in, size_t left, unsigned char **out, const unsigned char *out_end,
    const unsigned char stop[3]) {
    const unsigned char *p = in;
    const unsigned char *const end = in + left;
    unsigned char *o = *out;
    bool stopped_early = false;
    while ((size_t)(end - p) >= GB18030_BLOCK_READ &&
           (size_t)(out_end - o) >= GB18030_UTF8_STORE_BLOCK_ROOM) {
        const Gb18030BlockMasks m = gb18030_classify_avx2(p, stop);
        if ((m.high | m.stop) == 0) {
            memcpy(o, p, GB18030_BLOCK_BYTES);
            p += GB18030_BLOCK_BYTES;
            o += GB18030_BLOCK_BYTES;
            continue;
        }
        Gb18030BlockChars c = gb18030_block_chars(m);
        if constexpr (M::holes) gb18030_block_cut_at_hole<M>(p, &c);
        const bool early = !c.go_on && c.bytes < GB18030_BLOCK_BYTES / 2;
        if (early && stopped_early) break;
        stopped_early = early;
        o = gb18030_utf8_block_chars_avx2<M>(p, c, o);
        p += c.bytes;
        if (c.go_on) continue;
        if (!gb18030_utf8_four_byte_forms<M>(&p, end, &o, out_end)) break;
    }
    *out = o;
    return (size_t)(p - in);
}

#endif
