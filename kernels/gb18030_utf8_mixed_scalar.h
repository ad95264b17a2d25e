/* SPDX-License-Identifier: MIT */
/*
 * GB18030 -> UTF-8 for text where one-, two- and four-byte characters follow
 * each other at random (rare characters, names, mixed scripts), so that the
 * runs of gb18030_runs.h last a character or two and the plain run would
 * go round its dispatch, and a kernel's set-up, for every character.
 *
 * One tight loop instead: each step reads four input bytes and works out the
 * length (1 below MSB, 4 with a digit second, else 2) by arithmetic, and
 * whether the character is one the scalar path converts without a rule of
 * the step (gb18030_frame's forms; a two-byte code, all of which have a
 * value; a four-byte linear index inside the BMP table; a one-byte character
 * where no byte stops the run), from a table of byte classes and one range
 * check.  Its value comes from gbk2_dense_tab or gbk4_dense_tab, its UTF-8 is
 * formed arithmetically and stored as four bytes, and only the pointers move
 * by the lengths.  The loop leaves in front of anything else, so that the
 * caller converts that character exactly as before.
 */
#ifndef KERNELS_GB18030_UTF8_MIXED_SCALAR_H
#define KERNELS_GB18030_UTF8_MIXED_SCALAR_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"
#include "encodings/gb18030_tables.h"
#include "kernels/gb18030_runs.h"

/* Classes of a byte by the places it may take in a character: bit 0 a
 * lead (first or third) byte, bit 1 a two-byte character's second byte,
 * bit 2 a digit (second or fourth byte of a four-byte form). */
struct Gb18030ByteClasses {
    unsigned char of[256];
};

constexpr Gb18030ByteClasses gb18030_byte_classes() {
    Gb18030ByteClasses c{};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = (unsigned char)b;
        c.of[b] =
            (unsigned char)((gb18030_is_lead(byte) ? 1u : 0u) | (gb18030_is_trail(byte) ? 2u : 0u) |
                            (gb18030_is_digit(byte) ? 4u : 0u));
    }
    return c;
}

inline constexpr Gb18030ByteClasses GB18030_BYTE_CLASSES = gb18030_byte_classes();

/* Characters other than four-byte forms after which the mixed run hands
 * back, so that longer runs of ASCII or two-byte characters go to the kernels
 * made for them. */
inline constexpr uint32_t GB18030_MIXED_RUN_MAX_OTHERS = 4;

/* Input bytes read and output room needed by one step. */
inline constexpr size_t GB18030_MIXED_STEP_BYTES = 4;

/* Whether a mixed run is worth starting at the four-byte form at in (left
 * bytes): where another four-byte form follows.  A lone one, as in Chinese
 * text with the odd rare character, is framed by the caller, and the
 * characters around it go on through the two-byte kernels. */
inline bool gb18030_mixed_run_pays(const unsigned char *in, size_t left) {
    return left >= 8 && in[4] >= MSB && gb18030_is_digit(in[5]);
}

/*
 * The characters at in[0 .. left) that the scalar path converts without a
 * rule of the step, one to four bytes each, written as UTF-8 at *out while
 * four bytes of input and of room are there; stops in front of the first
 * character it does not take and after GB18030_MIXED_RUN_MAX_OTHERS
 * characters in a row that are not four-byte forms.  Bytes behind the last
 * character written, up to three, may be overwritten.  Advances *out;
 * returns the bytes consumed.
 */
/* Not inlined, unlike the run kernels: on most text it is entered rarely,
 * and kept out of the plain run it leaves that loop's code as it was. */
template <class M = Gb18030Dense2000>
__attribute__((noinline)) size_t gb18030_mixed_run_utf8(const unsigned char *in, size_t left,
                                                        unsigned char **out,
                                                        const unsigned char *out_end,
                                                        const unsigned char stop[3]) {
    const unsigned char *p = in;
    const unsigned char *const end = in + left;
    unsigned char *o = *out;
    /* One-byte characters only where no byte stops the run; with stop
     * bytes (restore modes, one-shot NUL) the run leaves each one-byte
     * character to the caller, which checks them. */
    const uint32_t ascii_ok = stop[0] == MSB;
    const unsigned char *const cls = GB18030_BYTE_CLASSES.of;
    uint32_t others = 0;
    for (;;) {
        /* Steps that fit: each reads four bytes and consumes at most four,
         * stores four bytes and keeps at most three. */
        const size_t in_steps = (size_t)(end - p) / GB18030_MIXED_STEP_BYTES;
        const size_t out_steps = (size_t)(out_end - o) / GB18030_MIXED_STEP_BYTES;
        size_t steps = in_steps < out_steps ? in_steps : out_steps;
        if (steps == 0) break;
        for (; steps != 0; --steps) {
            const uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
            /* The tests are combined with bit operations into one exit
             * branch.  The selections below are left to the compiler, which
             * branches on the form there: on four-byte-heavy text that
             * measured faster than selecting with masks, whose extra work
             * costs more than the mispredictions it saves. */
            const uint32_t multi = b0 >> 7;
            const uint32_t c1 = cls[b1];
            const uint32_t four = multi & c1 >> 2;
            /* A two-byte character has a lead and a second byte; a
             * four-byte form has its digits and third byte, and a linear
             * index inside the BMP table, which proves the first byte a lead
             * (0x81-0x84).  Neither holds for a one-byte character. */
            const uint32_t two_ok = cls[b0] & c1 >> 1 & 1u;
            const uint32_t k = gb4_linear_index(b0 << 24 | b1 << 16 | b2 << 8 | b3);
            const uint32_t four_ok =
                (c1 & cls[b3]) >> 2 & cls[b2] & (uint32_t)(k < GBK4_UNICODE_TAB_LEN);
            others = four ? 0u : others + 1u;
            const uint32_t ok = ((multi ^ 1u) & ascii_ok) | two_ok | four_ok;
            if ((ok ^ 1u) | (others > GB18030_MIXED_RUN_MAX_OTHERS)) {
                *out = o;
                return (size_t)(p - in);
            }
            /* Every multibyte code's value is U+0080-U+FFFF (the dense
             * tables' invariant): two or three UTF-8 bytes, the two-byte
             * form being the three-byte one without its first byte and with
             * the lead mark of two.  A one-byte character reads index 0. */
            const uint32_t two = gbk_index_guess((unsigned char)b0, (unsigned char)b1);
            const uint16_t *const tab = four ? M::four_byte : M::two_byte;
            const uint32_t u = tab[multi ? (four ? k : two) : 0u];
            const uint32_t below_800 = u < 0x800u;
            const uint32_t three_bytes =
                (0xE0u | u >> 12) | (0x80u | (u >> 6 & 0x3Fu)) << 8 | (0x80u | (u & 0x3Fu)) << 16;
            const uint32_t multi_bytes = (three_bytes >> (8u * below_800)) ^ (below_800 << 6);
            const uint32_t word = multi ? multi_bytes : b0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            memcpy(o, &word, 4);
#else
            o[0] = (unsigned char)word;
            o[1] = (unsigned char)(word >> 8);
            o[2] = (unsigned char)(word >> 16);
            o[3] = (unsigned char)(word >> 24);
#endif
            o += multi ? 3u - below_800 : 1u;
            p += 1u + multi + 2u * four;
        }
    }
    *out = o;
    return (size_t)(p - in);
}

#endif
