/* SPDX-License-Identifier: MIT */
/*
 * GB18030 decoding a block of 64 input bytes at a time, for text that mixes
 * one-byte and two-byte characters at any rhythm (real Chinese text switches
 * every few characters, so kernels that need a long run of one kind rarely
 * engage).
 *
 * A block is classified in one pass into bit masks, one bit per byte: which
 * bytes are high (0x80 and up), which could be a second byte below 0x80
 * (0x40-0x7E), which can never be part of a two-byte character (0x80 and 0xFF
 * as first byte, 0xFF as second), and which are stop bytes.  The block starts
 * on a character boundary, so within each run of high bytes the first bytes of
 * two-byte characters are those at an even distance from the run's start, and
 * a run of odd length ends with a first byte whose second byte is the low
 * byte behind it.  The block is then taken up to the first character that is
 * not a one-byte character outside the stop bytes or a two-byte character
 * (a four-byte form, illegal bytes, a stop byte, a character cut by the end
 * of the block); the caller's scalar path takes over exactly there.
 *
 * Two-byte characters are looked up in the dense table (gb18030_dense_tab.h)
 * by index alone, since every range-valid code has a value; at the SSE2 and
 * AVX2 levels they are written one by one with no branch on their kind, at
 * the AVX-512 level gathered and written sixteen at a time.
 *
 * The classification exists at three levels, SSE2, AVX2 and AVX-512 (BW and
 * VBMI2, which also packs and gathers the characters sixteen at a time), as
 * functions compiled for their level (gb18030_blocks_sse2, _avx2, _avx512);
 * the caller never calls a level the CPU lacks (gb18030_kernels.h).  Each
 * level gives exactly the same output: the masks are the same numbers.
 *
 * Output goes through a fixed-width writer W (unicode_writers.h), with its
 * SIMD stores (unicode_writers_x86.h).
 */
#ifndef KERNELS_GB18030_BLOCKS_X86_H
#define KERNELS_GB18030_BLOCKS_X86_H

#if !defined(__x86_64__)
#error "x86-64 kernels"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
#include "kernels/gb18030_block_size.h"
#include "kernels/unicode_writers_x86.h"

/* One bit per byte of a block (bit i: byte i). */
struct Gb18030BlockMasks {
    uint64_t high;      /* 0x80-0xFF */
    uint64_t low_trail; /* 0x40-0x7E: a second byte below 0x80 */
    uint64_t edge;      /* 0x80 and 0xFF: never a first byte */
    uint64_t ff;        /* 0xFF: never a second byte */
    uint64_t stop;      /* stop bytes */
};

#define GB18030_BLOCK_STEP __attribute__((always_inline)) inline

/* First bytes at every even byte of a block: 32 two-byte characters. */
inline constexpr uint64_t GB18030_EVERY_EVEN_BYTE = 0x5555555555555555ull;

/* ---- classification, one function per level ---------------------------- */

__attribute__((target("sse2"))) GB18030_BLOCK_STEP Gb18030BlockMasks
gb18030_classify_sse2(const unsigned char *in, const unsigned char stop[3]) {
    Gb18030BlockMasks m = {0, 0, 0, 0, 0};
    const __m128i s0 = _mm_set1_epi8((char)stop[0]);
    const __m128i s1 = _mm_set1_epi8((char)stop[1]);
    const __m128i s2 = _mm_set1_epi8((char)stop[2]);
    const __m128i x80 = _mm_set1_epi8((char)0x80);
    const __m128i xff = _mm_set1_epi8((char)0xFF);
    for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * q));
        const __m128i ff = _mm_cmpeq_epi8(v, xff);
        const __m128i edge = _mm_or_si128(_mm_cmpeq_epi8(v, x80), ff);
        const __m128i low =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8((char)(GB18030_TRAIL_MIN - 1))),
                          _mm_cmplt_epi8(v, _mm_set1_epi8((char)GB18030_TRAIL_GAP)));
        const __m128i st = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                                        _mm_cmpeq_epi8(v, s2));
        const int shift = 16 * q;
        m.high |= (uint64_t)(uint32_t)_mm_movemask_epi8(v) << shift;
        m.low_trail |= (uint64_t)(uint32_t)_mm_movemask_epi8(low) << shift;
        m.edge |= (uint64_t)(uint32_t)_mm_movemask_epi8(edge) << shift;
        m.ff |= (uint64_t)(uint32_t)_mm_movemask_epi8(ff) << shift;
        m.stop |= (uint64_t)(uint32_t)_mm_movemask_epi8(st) << shift;
    }
    return m;
}

__attribute__((target("avx2"))) GB18030_BLOCK_STEP Gb18030BlockMasks
gb18030_classify_avx2(const unsigned char *in, const unsigned char stop[3]) {
    Gb18030BlockMasks m = {0, 0, 0, 0, 0};
    const __m256i s0 = _mm256_set1_epi8((char)stop[0]);
    const __m256i s1 = _mm256_set1_epi8((char)stop[1]);
    const __m256i s2 = _mm256_set1_epi8((char)stop[2]);
    const __m256i x80 = _mm256_set1_epi8((char)0x80);
    const __m256i xff = _mm256_set1_epi8((char)0xFF);
    for (int h = 0; h < 2; ++h) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * h));
        const __m256i ff = _mm256_cmpeq_epi8(v, xff);
        const __m256i edge = _mm256_or_si256(_mm256_cmpeq_epi8(v, x80), ff);
        const __m256i low =
            _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8((char)(GB18030_TRAIL_MIN - 1))),
                             _mm256_cmpgt_epi8(_mm256_set1_epi8((char)GB18030_TRAIL_GAP), v));
        const __m256i st =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, s0), _mm256_cmpeq_epi8(v, s1)),
                            _mm256_cmpeq_epi8(v, s2));
        const int shift = 32 * h;
        m.high |= (uint64_t)(uint32_t)_mm256_movemask_epi8(v) << shift;
        m.low_trail |= (uint64_t)(uint32_t)_mm256_movemask_epi8(low) << shift;
        m.edge |= (uint64_t)(uint32_t)_mm256_movemask_epi8(edge) << shift;
        m.ff |= (uint64_t)(uint32_t)_mm256_movemask_epi8(ff) << shift;
        m.stop |= (uint64_t)(uint32_t)_mm256_movemask_epi8(st) << shift;
    }
    return m;
}

__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP Gb18030BlockMasks
gb18030_classify_avx512(const unsigned char *in, const unsigned char stop[3]) {
    const __m512i v = _mm512_loadu_si512(in);
    Gb18030BlockMasks m;
    m.high = _mm512_movepi8_mask(v);
    m.ff = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8((char)0xFF));
    m.edge = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8((char)0x80)) | m.ff;
    m.low_trail =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8((char)GB18030_TRAIL_MIN)),
                               _mm512_set1_epi8((char)(GB18030_TRAIL_GAP - GB18030_TRAIL_MIN)));
    m.stop = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8((char)stop[0])) |
             _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8((char)stop[1])) |
             _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8((char)stop[2]));
    return m;
}

/* ---- what the masks say ------------------------------------------------ */

/* The characters of a block: where they start, and how many bytes of the
 * block they take up. */
struct Gb18030BlockChars {
    uint64_t starts; /* bit i: a character taken starts at byte i */
    uint64_t leads;  /* those of them that are two-byte characters */
    size_t bytes;    /* bytes taken, up to the first character not taken */
    bool go_on;      /* all taken but a two-byte character cut by the block's end */
};

GB18030_BLOCK_STEP Gb18030BlockChars gb18030_block_chars(const Gb18030BlockMasks &m) {
    constexpr uint64_t even = 0x5555555555555555ull;
    const uint64_t h = m.high;
    /* Runs of high bytes; those starting at an even byte are found by the
     * carry that adding their first bit sends through them. */
    const uint64_t run_starts = h & ~(h << 1);
    const uint64_t even_runs = h & ~(h + (run_starts & even));
    const uint64_t odd_runs = h & ~even_runs;
    const uint64_t leads = (even_runs & even) | (odd_runs & ~even);
    const uint64_t trails = leads << 1;
    const uint64_t ascii = ~h & ~trails;
    /* Characters not taken, marked at their first byte. */
    const uint64_t low_trail_bad = (trails & ~h & ~m.low_trail) >> 1;
    const uint64_t high_trail_bad = (trails & m.ff) >> 1;
    const uint64_t cut = leads & (1ull << 63);
    const uint64_t refused =
        low_trail_bad | high_trail_bad | cut | (leads & m.edge) | (ascii & m.stop);
    const size_t bytes = refused == 0 ? GB18030_BLOCK_BYTES : (size_t)__builtin_ctzll(refused);
    const uint64_t taken = bytes == GB18030_BLOCK_BYTES ? ~0ull : (1ull << bytes) - 1;
    const bool go_on = (refused & ~cut) == 0;
    return {(ascii | leads) & taken, leads & taken, bytes, go_on};
}

/* The code point of the character at in, a one-byte or a two-byte one, with
 * no branch on which it is. */
template <class M>
GB18030_BLOCK_STEP uint32_t gb18030_block_char(const unsigned char *in) {
    const uint32_t b = in[0];
    const uint32_t t = in[1];
    const uint32_t index = b >= MSB ? gbk_index_guess((unsigned char)b, (unsigned char)t) : 0;
    const uint32_t value = M::two_byte[index];
    return b >= MSB ? value : b;
}

/* Writes the characters of a block one by one; returns how many. */
template <class W, class M = Gb18030Dense2000>
GB18030_BLOCK_STEP size_t gb18030_store_block_chars(const unsigned char *in,
                                                    const Gb18030BlockChars &c,
                                                    unsigned char *out) {
    size_t n = 0;
    for (uint64_t starts = c.starts; starts != 0; starts &= starts - 1) {
        const unsigned i = (unsigned)__builtin_ctzll(starts);
        W::store(out + W::width * n, gb18030_block_char<M>(in + i));
        ++n;
    }
    return n;
}

/* ---- the AVX-512 level ------------------------------------------------- */

/* The first count of sixteen code points in 32-bit lanes: written whole by a
 * writer that stores lanes, one by one by any other. */
template <class W>
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP void gb18030_store_lanes16(
    __m512i values, unsigned count, unsigned char *out) {
    if constexpr (writer_has_lanes16<W>) {
        writer_store_lanes16<W>(out, values, count);
    } else {
        alignas(64) uint32_t v[16];
        _mm512_store_si512(v, values);
        for (unsigned k = 0; k < count; ++k) W::store(out + W::width * k, v[k]);
    }
}

/* Dense-table indexes of 32 range-valid two-byte codes, their first and
 * second bytes given in 16-bit lanes (gbk_index_guess, as the sum of
 * gb18030_layout.h). */
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP __m512i
gb18030_dense_index32(__m512i first, __m512i second) {
    const __m512i row = _mm512_mullo_epi16(first, _mm512_set1_epi16(GB18030_TRAILS));
    const __m512i index = _mm512_sub_epi16(_mm512_add_epi16(row, second),
                                           _mm512_set1_epi16(GB18030_TWO_BYTE_INDEX_BASE));
    const __mmask32 above_gap =
        _mm512_cmpgt_epu16_mask(second, _mm512_set1_epi16(GB18030_TRAIL_GAP));
    return _mm512_mask_sub_epi16(index, above_gap, index, _mm512_set1_epi16(1));
}

/* The dense-table values of the indexes in half H (lanes 16H .. 16H+15) of
 * a gb18030_dense_index32 result, in 32-bit lanes; only the lanes of take
 * are looked up, the others are 0.  (The zero-masking forms throughout:
 * g++ 12 warns about the plain ones' undefined start values.) */
template <int H, class M>
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP __m512i
gb18030_dense_values16(__m512i index, __mmask16 take) {
    const __m512i lanes =
        _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xF, index, H));
    const __m512i got =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), take, lanes, M::two_byte, 2);
    return _mm512_and_si512(got, _mm512_set1_epi32(0xFFFF));
}

/* The 32 two-byte characters whose dense-table indexes are index. */
template <class W, class M>
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP void gb18030_store_two_byte_chars32(
    __m512i index, unsigned char *out) {
    gb18030_store_lanes16<W>(gb18030_dense_values16<0, M>(index, 0xFFFF), 16, out);
    gb18030_store_lanes16<W>(gb18030_dense_values16<1, M>(index, 0xFFFF), 16, out + W::width * 16);
}

/*
 * Blocks of 32 two-byte characters in a row, at most `blocks` of them, as
 * Chinese text without ASCII has them: each checked in its 16-bit lanes (a
 * first byte 0x81-0xFE, a second byte 0x40-0x7E or 0x80-0xFE: exactly the
 * blocks whose first bytes gb18030_block_chars finds at every even byte)
 * instead of classified.  Returns the blocks written, up to the first that
 * is not such a block.
 */
template <class W, class M = Gb18030Dense2000>
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP size_t
gb18030_two_byte_blocks_avx512(const unsigned char *in, size_t blocks, unsigned char *out) {
    size_t k = 0;
    for (; k < blocks; ++k) {
        const __m512i pairs = _mm512_loadu_si512(in + GB18030_BLOCK_BYTES * k);
        const __m512i first = _mm512_and_si512(pairs, _mm512_set1_epi16(0xFF));
        const __m512i second = _mm512_srli_epi16(pairs, 8);
        const __mmask32 first_ok =
            _mm512_cmplt_epu16_mask(_mm512_sub_epi16(first, _mm512_set1_epi16(GB18030_LEAD_MIN)),
                                    _mm512_set1_epi16(GB18030_LEADS));
        const __mmask32 second_ok = _mm512_mask_cmplt_epu16_mask(
            _mm512_cmpneq_epi16_mask(second, _mm512_set1_epi16(GB18030_TRAIL_GAP)),
            _mm512_sub_epi16(second, _mm512_set1_epi16(GB18030_TRAIL_MIN)),
            _mm512_set1_epi16(GB18030_TRAIL_SPAN));
        if ((first_ok & second_ok) != 0xFFFFFFFFu) break;
        gb18030_store_two_byte_chars32<W, M>(gb18030_dense_index32(first, second),
                                             out + W::width * 32 * k);
    }
    return k;
}

/* No such blocks at the levels that do not gather. */
template <class W, class M = Gb18030Dense2000>
GB18030_BLOCK_STEP size_t gb18030_no_two_byte_blocks(const unsigned char *, size_t,
                                                     unsigned char *) {
    return 0;
}

/* The dense-table values of the two-byte characters among c, in order:
 * the first sixteen in *values_lo, the next in *values_hi (at most 32 in a
 * block), in 32-bit lanes, 0 behind the last. */
template <class M = Gb18030Dense2000>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2"))) GB18030_BLOCK_STEP void
gb18030_two_byte_values_vbmi2(const unsigned char *in, __m512i bytes, uint64_t leads,
                              __m512i *values_lo, __m512i *values_hi) {
    const unsigned n_two = (unsigned)__builtin_popcountll(leads);
    *values_lo = _mm512_setzero_si512();
    *values_hi = _mm512_setzero_si512();
    if (n_two == 0) return;
    const __m512i firsts = _mm512_maskz_compress_epi8(leads, bytes);
    const __m512i seconds = _mm512_maskz_compress_epi8(leads, _mm512_loadu_si512(in + 1));
    const __m512i index = gb18030_dense_index32(
        _mm512_maskz_cvtepu8_epi16(~0u, _mm512_maskz_extracti64x4_epi64(0xF, firsts, 0)),
        _mm512_maskz_cvtepu8_epi16(~0u, _mm512_maskz_extracti64x4_epi64(0xF, seconds, 0)));
    *values_lo = gb18030_dense_values16<0, M>(index, (__mmask16)_bzhi_u32(0xFFFF, n_two));
    if (n_two > 16)
        *values_hi = gb18030_dense_values16<1, M>(index, (__mmask16)_bzhi_u32(0xFFFF, n_two - 16));
}

/* The code points of group G of sixteen packed characters, one a 32-bit
 * lane: one-byte values from their packed first bytes, and in the places of
 * two (bit k: the packed character k is a two-byte one) the next gathered
 * values, from values_lo (two-byte characters 0-15) and values_hi (16-31).
 * The groups are taken from the packed registers directly (a round trip
 * through memory would stall the loads on the wide store). */
template <int G>
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) GB18030_BLOCK_STEP __m512i
gb18030_group_values_vbmi2(__m512i first, uint64_t two, __m512i values_lo, __m512i values_hi) {
    const __m512i one_byte =
        _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, first, G));
    __m512i next = values_lo;
    if constexpr (G > 0) {
        /* Two-byte characters in front of the group: at most 32, and those
         * of the group come next, so lanes past 31 are never taken. */
        const int before = __builtin_popcountll(two & ((1ull << (16 * G)) - 1));
        const __m512i lanes = _mm512_add_epi32(
            _mm512_set1_epi32(before),
            _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
        next = _mm512_permutex2var_epi32(values_lo, lanes, values_hi);
    }
    return _mm512_mask_expand_epi32(one_byte, (__mmask16)(two >> (16 * G)), next);
}

/* Group G of the block's packed characters, count of them taken: their
 * code points written. */
template <class W, int G>
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) GB18030_BLOCK_STEP void
gb18030_store_group_vbmi2(__m512i first, uint64_t two, __m512i values_lo, __m512i values_hi,
                          unsigned count, unsigned char *out) {
    gb18030_store_lanes16<W>(gb18030_group_values_vbmi2<G>(first, two, values_lo, values_hi), count,
                             out + W::width * 16 * G);
}

/*
 * The characters of a block at the AVX-512 level with VBMI2 and BMI2.  A
 * gather costs about the same on some CPUs whether one lane or sixteen are
 * taken, so only the two-byte characters are gathered: at most 32 in a
 * block, two gathers.  Their first and second bytes are packed by the
 * first-byte mask and their dense-table indexes computed in 16-bit lanes;
 * the first bytes of all the block's characters are packed by the start
 * mask, and the gathered values put in the two-byte characters' places
 * among them, sixteen characters at a time; which of the block's characters
 * are two-byte ones is the first-byte mask gathered by the start mask
 * (pext, fast on every CPU with VBMI2).  (Blocks of 32 two-byte characters
 * do not come here: gb18030_two_byte_blocks_avx512.)
 */
template <class W, class M = Gb18030Dense2000>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2"))) GB18030_BLOCK_STEP size_t
gb18030_store_block_chars_vbmi2(const unsigned char *in, const Gb18030BlockChars &c,
                                unsigned char *out) {
    const __m512i bytes = _mm512_loadu_si512(in);
    const __m512i first = _mm512_maskz_compress_epi8(c.starts, bytes);
    const unsigned n = (unsigned)__builtin_popcountll(c.starts);
    const uint64_t two = _pext_u64(c.leads, c.starts);
    __m512i values_lo, values_hi;
    gb18030_two_byte_values_vbmi2<M>(in, bytes, c.leads, &values_lo, &values_hi);
    auto count = [n](unsigned g) { return n - 16 * g < 16 ? n - 16 * g : 16u; };
    if (n > 0) gb18030_store_group_vbmi2<W, 0>(first, two, values_lo, values_hi, count(0), out);
    if (n > 16) gb18030_store_group_vbmi2<W, 1>(first, two, values_lo, values_hi, count(1), out);
    if (n > 32) gb18030_store_group_vbmi2<W, 2>(first, two, values_lo, values_hi, count(2), out);
    if (n > 48) gb18030_store_group_vbmi2<W, 3>(first, two, values_lo, values_hi, count(3), out);
    return n;
}

/* ---- the blocks of one level -------------------------------------------- */

/*
 * Blocks at in[0 .. left) while 65 bytes are left to read and 64 characters
 * of room: each taken up to its first character not taken.  Stops behind a
 * block that was not taken whole.  Stores the characters written in *chars
 * and returns the bytes consumed.  A block of 32 two-byte characters hands
 * over to the level's TWO_BYTE_BLOCKS, which takes it and the like blocks
 * behind it (32 characters of room each) without classifying them.
 */
#define GB18030_DEFINE_BLOCKS(LEVEL, TARGET, CLASSIFY, WHOLE_ASCII, STORE_CHARS, TWO_BYTE_BLOCKS) \
    template <class W, class M = Gb18030Dense2000>                                                \
    __attribute__((target(TARGET), noinline))                                                     \
    size_t gb18030_blocks_##LEVEL(const unsigned char *in, size_t left, unsigned char *out,       \
                                  size_t room, const unsigned char stop[3], size_t *chars) {      \
        const unsigned char *p = in;                                                              \
        unsigned char *o = out;                                                                   \
        size_t written = 0;                                                                       \
        while (left - (size_t)(p - in) >= GB18030_BLOCK_READ &&                                   \
               room - written >= GB18030_BLOCK_BYTES) {                                           \
            const Gb18030BlockMasks m = CLASSIFY(p, stop);                                        \
            if ((m.high | m.stop) == 0) {                                                         \
                WHOLE_ASCII(p, o);                                                                \
                p += GB18030_BLOCK_BYTES;                                                         \
                o += W::width * GB18030_BLOCK_BYTES;                                              \
                written += GB18030_BLOCK_BYTES;                                                   \
                continue;                                                                         \
            }                                                                                     \
            const Gb18030BlockChars c = gb18030_block_chars(m);                                   \
            if (c.leads == GB18030_EVERY_EVEN_BYTE) {                                             \
                const size_t k = TWO_BYTE_BLOCKS<W, M>(                                           \
                    p,                                                                            \
                    std::min((left - (size_t)(p - in) - 1) / GB18030_BLOCK_BYTES,                 \
                             (room - written) / (GB18030_BLOCK_BYTES / 2)),                       \
                    o);                                                                           \
                if (k != 0) {                                                                     \
                    p += GB18030_BLOCK_BYTES * k;                                                 \
                    o += W::width * (GB18030_BLOCK_BYTES / 2) * k;                                \
                    written += (GB18030_BLOCK_BYTES / 2) * k;                                     \
                    continue;                                                                     \
                }                                                                                 \
            }                                                                                     \
            const size_t n = STORE_CHARS<W, M>(p, c, o);                                          \
            p += c.bytes;                                                                         \
            o += W::width * n;                                                                    \
            written += n;                                                                         \
            if (!c.go_on) break;                                                                  \
        }                                                                                         \
        *chars = written;                                                                         \
        return (size_t)(p - in);                                                                  \
    }

/* 64 one-byte characters at the AVX-512 level: sixteen widened to 32-bit
 * lanes at a time where the writer takes lanes. */
template <class W>
__attribute__((target("avx512f,avx512bw"))) GB18030_BLOCK_STEP void gb18030_store_ascii64_avx512(
    const unsigned char *in, unsigned char *out) {
    for (int q = 0; q < 4; ++q) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * q));
        if constexpr (writer_has_lanes16<W>)
            writer_store_lanes16<W>(out + W::width * 16 * q,
                                    _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), 16);
        else
            writer_store_bytes16<W>(out + W::width * 16 * q, bytes);
    }
}

#define GB18030_WHOLE_ASCII_AVX512(p, o) gb18030_store_ascii64_avx512<W>(p, o)

#define GB18030_WHOLE_ASCII_SSE2(p, o)             \
    for (int q = 0; q < 4; ++q)                    \
    writer_store_bytes16<W>(o + W::width * 16 * q, \
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q)))

GB18030_DEFINE_BLOCKS(sse2, "sse2", gb18030_classify_sse2, GB18030_WHOLE_ASCII_SSE2,
                      gb18030_store_block_chars, gb18030_no_two_byte_blocks)
GB18030_DEFINE_BLOCKS(avx2, "avx2,bmi,bmi2", gb18030_classify_avx2, GB18030_WHOLE_ASCII_SSE2,
                      gb18030_store_block_chars, gb18030_no_two_byte_blocks)
GB18030_DEFINE_BLOCKS(avx512, "avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2", gb18030_classify_avx512,
                      GB18030_WHOLE_ASCII_AVX512, gb18030_store_block_chars_vbmi2,
                      gb18030_two_byte_blocks_avx512)

#endif
