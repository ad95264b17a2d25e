/* SPDX-License-Identifier: MIT */
/*
 * Writing GB18030 from code units of the Unicode forms many characters at a
 * time, in plain code: the scalar kernels of kernels/unicode_to_gb18030_kernels.h,
 * and what the kernels of every level share.
 *
 * The units are those of a reader (pairs/unicode_readers.h): R::unit bytes
 * (1, 2 or 4) in the order R::big_endian.  stop[3]: one-byte characters in
 * front of which a run stops, MSB filling the places not needed (as in
 * kernels/gb18030_runs.h).
 */
#ifndef KERNELS_UNICODE_TO_GB18030_SCALAR_H
#define KERNELS_UNICODE_TO_GB18030_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/gb18030_bmp_codes.h"

#define UNICODE_GB18030_KERNEL __attribute__((always_inline)) inline
/* A kernel that loops over many characters is a function of its own: the
 * registers are all its. */
#define UNICODE_GB18030_LOOP __attribute__((noinline)) inline

/* The unit at p, as a number. */
template <class R>
UNICODE_GB18030_KERNEL uint32_t unicode_unit_at(const unsigned char *p) {
    if constexpr (R::unit == 1) return p[0];
    if constexpr (R::unit == 2)
        return R::big_endian ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
    return R::big_endian ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                         : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

UNICODE_GB18030_KERNEL bool unicode_is_stop(uint32_t u, const unsigned char stop[3]) {
    return u == stop[0] || u == stop[1] || u == stop[2];
}

/* Writes the leading units of in[0 .. units) that are ASCII and not stop
 * bytes, a byte each; returns how many there were. */
template <class R>
UNICODE_GB18030_KERNEL size_t unicode_ascii_units_scalar(const unsigned char *in, size_t units,
                                                         unsigned char *out,
                                                         const unsigned char stop[3]) {
    size_t i = 0;
    for (; i < units; ++i) {
        const uint32_t u = unicode_unit_at<R>(in + R::unit * i);
        if (u >= 0x80 || unicode_is_stop(u, stop)) break;
        out[i] = (unsigned char)u;
    }
    return i;
}

/* Whether the unit u beyond ASCII is a character the kernels take: a code
 * point of the BMP with a two-byte code, whose entry says so alone
 * (gb18030_bmp_codes.h); its entry is v. */
UNICODE_GB18030_KERNEL bool unicode_two_byte_unit(uint32_t u, uint32_t v) {
    return u < 0x10000 && v >= GB18030_BMP_TWO_BYTE_MIN;
}

/*
 * The leading units of the fixed-width forms (2 or 4 bytes) whose
 * characters are ASCII and not stop bytes, or code points with two-byte
 * codes (unicode_two_byte_unit), in plain code: one byte for ASCII and the
 * two bytes of a code, as far as the room takes two more bytes.  A loop of
 * the unit and its code alone, the character loop's general framing and
 * mapping left out.  Advances *out; returns the units consumed.
 */
template <class R>
UNICODE_GB18030_LOOP size_t unicode_bmp_blocks_scalar(const unsigned char *in, size_t units,
                                                      unsigned char **out,
                                                      const unsigned char *out_end,
                                                      const gb18030_bmp_codes &codes,
                                                      const unsigned char stop[3]) {
    unsigned char *o = *out;
    /* Two bytes of room for each unit, whatever it writes. */
    const size_t room = (size_t)(out_end - o) / 2;
    const size_t max = units < room ? units : room;
    size_t i = 0;
    for (; i < max; ++i) {
        const uint32_t u = unicode_unit_at<R>(in + R::unit * i);
        if (u < 0x80) {
            if (unicode_is_stop(u, stop)) break;
            *o++ = (unsigned char)u;
            continue;
        }
        const uint32_t v = codes.code[R::unit == 2 ? u : u & 0xFFFF];
        if (!unicode_two_byte_unit(u, v)) break;
        o[0] = (unsigned char)(v >> 8);
        o[1] = (unsigned char)v;
        o += 2;
    }
    *out = o;
    return i;
}

/*
 * UTF-8 in plain code: the leading characters that are ASCII and not stop
 * bytes, or of two or three bytes with two-byte codes, framed as
 * utf8_frame frames them.  The ranges the lead byte narrows are checked on
 * the code point: a form below its length's first code point is overlong,
 * and a surrogate has no two-byte code (gb18030_bmp_codes.h).  No character
 * writes more bytes than it reads, so the input is taken as far as there is
 * room for as many bytes.  A loop of the bytes and the code alone.  Advances
 * *out; returns the bytes consumed.
 */
UNICODE_GB18030_LOOP size_t unicode_utf8_runs_scalar(const unsigned char *in, size_t left,
                                                     unsigned char **out,
                                                     const unsigned char *out_end,
                                                     const gb18030_bmp_codes &codes,
                                                     const unsigned char stop[3]) {
    unsigned char *o = *out;
    const size_t room = (size_t)(out_end - o);
    const size_t max = left < room ? left : room;
    size_t i = 0;
    while (i < max) {
        const uint32_t b0 = in[i];
        if (b0 < 0x80) {
            if (unicode_is_stop(b0, stop)) break;
            *o++ = (unsigned char)b0;
            i += 1;
            continue;
        }
        uint32_t u;
        size_t len;
        if ((b0 & 0xF0u) == 0xE0u && max - i >= 3) {
            const uint32_t b1 = in[i + 1];
            const uint32_t b2 = in[i + 2];
            if (((b1 | b2 << 8) & 0xC0C0u) != 0x8080u) break;
            u = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
            if (u < 0x800) break;
            len = 3;
        } else if ((b0 & 0xE0u) == 0xC0u && max - i >= 2) {
            const uint32_t b1 = in[i + 1];
            if ((b1 & 0xC0u) != 0x80u) break;
            u = (b0 & 0x1Fu) << 6 | (b1 & 0x3Fu);
            if (u < 0x80) break;
            len = 2;
        } else {
            break;
        }
        const uint32_t v = codes.code[u];
        if (v < GB18030_BMP_TWO_BYTE_MIN) break;
        o[0] = (unsigned char)(v >> 8);
        o[1] = (unsigned char)v;
        o += 2;
        i += len;
    }
    *out = o;
    return i;
}

#endif
