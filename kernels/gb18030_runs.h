/* SPDX-License-Identifier: MIT */
/*
 * GB18030 decoding many characters at a time, for the plain runs of a pair's
 * loop, in plain code that every architecture builds: runs of one-byte
 * characters, runs of two-byte characters and runs of stray bytes.  (Their
 * x86 versions are in gb18030_runs_x86.h, blocks of 64 bytes of any mix in
 * gb18030_blocks_x86.h, and the choice between them by level in
 * gb18030_kernels.h.)  Each converts exactly what the scalar framing and
 * lookup of GB18030.h convert one character at a time, and stops in front of
 * the first character it does not take, leaving that to the caller.
 *
 * The code points are written by a writer W of unicode_writers.h.
 *
 * stop[3]: one-byte characters in front of which a run stops; MSB (never a
 * one-byte character) fills the places not needed.
 *
 * The kernels are always inlined into the caller's run: left to the
 * compiler, which keeps template instances apart, they cost a pair's loop
 * about 5 % on Chinese text.
 */
#ifndef KERNELS_GB18030_RUNS_H
#define KERNELS_GB18030_RUNS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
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
    while (i < max && (in[i] == 0x80 || in[i] == 0xFF)) ++i;
    return i;
}

/* Writes the one-byte characters of in[i .. max) that are not stop bytes,
 * one at a time; returns where they end. */
template <class W>
GB18030_KERNEL size_t gb18030_ascii_tail(const unsigned char *in, size_t i, size_t max,
                                         unsigned char *out, const unsigned char stop[3]) {
    for (; i < max && in[i] < MSB && !gb18030_is_stop(in[i], stop); ++i)
        W::store(out + W::width * i, in[i]);
    return i;
}

/* The eight one-byte characters of the 64-bit word w at out. */
template <class W>
GB18030_KERNEL void gb18030_store_ascii8(unsigned char *out, const unsigned char *in, uint64_t w) {
    if constexpr (W::width == 1)
        memcpy(out, &w, 8);
    else
        for (size_t k = 0; k < 8; ++k) W::store(out + W::width * k, in[k]);
}

/* Writes the leading one-byte characters of in[0 .. max) that are not stop
 * bytes; returns how many there were.  Eight bytes are looked at a time, in
 * a 64-bit word: a byte is another one when its top bit is set or when it
 * equals a stop byte (a zero byte of the word xor the stop byte repeated).
 * Without stop bytes (the first place MSB, as gb18030_stop_bytes fills them)
 * the top bits decide alone. */
template <class W>
GB18030_KERNEL size_t gb18030_ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                                        const unsigned char stop[3]) {
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t tops = 0x8080808080808080ull;
    if (stop[0] == MSB) {
        for (uint64_t w; i + 8 <= max; i += 8) {
            memcpy(&w, in + i, 8);
            if ((w & tops) != 0) break;
            gb18030_store_ascii8<W>(out + W::width * i, in + i, w);
        }
    } else {
        /* The top bit of every zero byte, and of no byte below the first (a
         * borrow only runs upwards). */
        auto zero_bytes = [](uint64_t x) { return (x - ones) & ~x & tops; };
        const uint64_t s0 = ones * stop[0], s1 = ones * stop[1], s2 = ones * stop[2];
        for (uint64_t w; i + 8 <= max; i += 8) {
            memcpy(&w, in + i, 8);
            if (((w & tops) | zero_bytes(w ^ s0) | zero_bytes(w ^ s1) | zero_bytes(w ^ s2)) != 0)
                break;
            gb18030_store_ascii8<W>(out + W::width * i, in + i, w);
        }
    }
#endif
    return gb18030_ascii_tail<W>(in, i, max, out, stop);
}

/* Whether lead trail is a two-byte code (gb18030_is_lead, gb18030_is_trail):
 * the codes gbk_unicode_tab and gbk2_dense_tab hold. */
GB18030_KERNEL bool gb18030_is_two_byte(unsigned char lead, unsigned char trail) {
    return (unsigned)(lead - GB18030_LEAD_MIN) < GB18030_LEADS &&
           (unsigned)(trail - GB18030_TRAIL_MIN) < GB18030_TRAIL_SPAN && trail != GB18030_TRAIL_GAP;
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
