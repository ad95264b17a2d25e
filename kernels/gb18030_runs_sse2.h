/*
 * GB18030 decoding many characters at a time, for the plain runs of a pair's
 * loop: runs of one-byte characters, runs of two-byte characters and runs of
 * stray bytes.  (Blocks of 64 bytes of any mix, with a kernel per ISA level,
 * are in gb18030_blocks_x86.h, with the same writer concept.)  Each
 * converts exactly what the scalar framing and lookup of GB18030.h convert
 * one character at a time, and stops in front of the first character it does
 * not take, leaving that to the caller.
 *
 * One-byte characters are written by a fixed-width writer W
 * (unicode_writers_x86.h): W::width bytes per character, W::store(out,
 * code_point) and, with SSE2, W::store_bytes16(out, bytes), sixteen code
 * points below 0x100 given as bytes.  Two-byte characters are written by a
 * writer of variable width (UTF-8), as described at
 * gb18030_two_byte_pairs_variable.
 *
 * stop[3]: one-byte characters in front of which a run stops; MSB (never a
 * one-byte character) fills the places not needed.
 *
 * The kernels are always inlined into the caller's run: left to the
 * compiler, which keeps template instances apart, they cost a pair's loop
 * about 5 % on Chinese text.
 */
#ifndef KERNELS_GB18030_RUNS_SSE2_H
#define KERNELS_GB18030_RUNS_SSE2_H

#include <stddef.h>
#include <stdint.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_tables.h"
#include "generic_iconv/plain_runs.h"

#define GB18030_KERNEL __attribute__((always_inline)) inline

inline bool gb18030_is_stop(unsigned char b, const unsigned char stop[3]) {
    return b == stop[0] || b == stop[1] || b == stop[2];
}

/* A plain run's stop codes into stop, which comes filled with MSB; false
 * when one of them is not a one-byte character.  Multibyte codes are 0x8140
 * and up, so only one-byte characters can be stop codes of a GB18030 run; a
 * stop code of another kind leaves every character to the loop's steps. */
GB18030_KERNEL bool gb18030_stop_bytes(const PlainRunStops &stops, unsigned char stop[3]) {
    for (size_t k = 0; k < stops.count; ++k) {
        if (stops.codes[k] >= MSB) return false;
        stop[k] = (unsigned char)stops.codes[k];
    }
    return true;
}

/* The leading bytes of in[0 .. max) that are 0x80 or 0xFF: bytes that start
 * no character, each an illegal character of one byte (gb18030_frame). */
GB18030_KERNEL size_t gb18030_stray_byte_run(const unsigned char *in, size_t max) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i x80 = _mm_set1_epi8((char)0x80);
    const __m128i xff = _mm_set1_epi8((char)0xFF);
    while (i + 16 <= max) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const unsigned stray = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, x80), _mm_cmpeq_epi8(v, xff)));
        if (stray != 0xFFFF) return i + (size_t)__builtin_ctz(~stray);
        i += 16;
    }
#endif
    while (i < max && (in[i] == 0x80 || in[i] == 0xFF)) ++i;
    return i;
}

/* Writes the leading one-byte characters of in[0 .. max) that are not stop
 * bytes; returns how many there were. */
template <class W>
GB18030_KERNEL size_t gb18030_ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                        const unsigned char stop[3]) {
    size_t i = 0;
#if defined(__SSE2__)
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
        W::store_bytes16(out + W::width * i, bytes);
        i += 16;
    }
#endif
    for (; i < max && in[i] < MSB && !gb18030_is_stop(in[i], stop); ++i)
        W::store(out + W::width * i, in[i]);
    return i;
}

/* Whether lead trail is a two-byte code: lead 0x81-0xFE, trail 0x40-0xFE
 * but 0x7F, the codes gbk_unicode_tab and gbk2_dense_tab hold. */
GB18030_KERNEL bool gb18030_is_two_byte(unsigned char lead, unsigned char trail) {
    return (unsigned)(lead - 0x81) < 0x7Eu && (unsigned)(trail - 0x40) < 0xBFu && trail != 0x7F;
}

/*
 * For a writer of variable width (UTF-8): the leading two-byte characters of
 * the `pairs` byte pairs at in, each written by W::store_variable(out,
 * code_point), which returns the bytes it wrote and may store up to
 * W::store_room bytes.  Stops where less than W::store_room bytes of room are
 * left before out_end.  Advances *out; returns the characters written.
 *
 * The values come from the dense table (gb18030_dense_tab.h), which holds
 * every two-byte code, so the range check of the two bytes decides whether a
 * pair is one; eight values are loaded before any is written, so that their
 * cache misses overlap.
 */
template <class W, class M = Gb18030Dense2000>
GB18030_KERNEL size_t gb18030_two_byte_pairs_variable(const unsigned char *in, size_t pairs,
                                                      unsigned char **out,
                                                      const unsigned char *out_end) {
    constexpr size_t block = 8;
    unsigned char *o = *out;
    size_t n = 0;
    while (n + block <= pairs && (size_t)(out_end - o) >= block * W::store_room) {
        uint16_t values[block];
        unsigned valid = 0;
        for (size_t k = 0; k < block; ++k) {
            const unsigned char *p = in + 2 * (n + k);
            const bool two_byte = gb18030_is_two_byte(p[0], p[1]);
            valid |= (unsigned)two_byte << k;
            values[k] = M::two_byte[two_byte ? gbk_index_guess(p[0], p[1]) : 0];
        }
        const size_t take = (size_t)__builtin_ctz(~valid);
        for (size_t k = 0; k < take; ++k) o += W::store_variable(o, values[k]);
        n += take;
        if (take != block) {
            *out = o;
            return n;
        }
    }
    for (; n < pairs && (size_t)(out_end - o) >= W::store_room; ++n) {
        const unsigned char *p = in + 2 * n;
        if (!gb18030_is_two_byte(p[0], p[1])) break;
        o += W::store_variable(o, M::two_byte[gbk_index_guess(p[0], p[1])]);
    }
    *out = o;
    return n;
}

/*
 * For a writer of variable width: the two-byte characters at in[0 .. left)
 * and the one-byte characters between them that are not stop bytes (as in
 * Chinese text with ASCII punctuation), written at *out as
 * gb18030_two_byte_pairs_variable writes them.  Advances *out; returns the
 * bytes consumed.
 */
template <class W, class M = Gb18030Dense2000>
GB18030_KERNEL size_t gb18030_two_byte_run_variable(const unsigned char *in, size_t left,
                                                    unsigned char **out,
                                                    const unsigned char *out_end,
                                                    const unsigned char stop[3]) {
    const unsigned char *p = in;
    const unsigned char *const end = in + left;
    for (;;) {
        const size_t n =
            gb18030_two_byte_pairs_variable<W, M>(p, (size_t)(end - p) / 2, out, out_end);
        p += 2 * n;
        if (p == end || *out == out_end || *p >= MSB || gb18030_is_stop(*p, stop)) break;
        if (end - p < 3 || p[1] < MSB) break; /* not a lone one-byte character */
        *(*out)++ = *p++;
    }
    return (size_t)(p - in);
}

#endif
