/* SPDX-License-Identifier: MIT */
/*
 * The writers through which the run and block kernels store code points, one
 * per Unicode form.  A fixed-width writer W has W::width bytes per character,
 * its byte order W::big_endian and W::store(out, code_point); the
 * variable-width UTF-8 writer has W::store_variable and W::store_room
 * instead.  All of them store unchecked: the kernels check the room.  The
 * SIMD stores of the fixed-width forms are in unicode_writers_x86.h.
 */
#ifndef KERNELS_UNICODE_WRITERS_H
#define KERNELS_UNICODE_WRITERS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/UTF-8.h"

/* Whether a form's byte order is the opposite of this machine's. */
constexpr bool byte_order_swapped(bool big_endian) {
    return big_endian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}

/* The UTF-8 form of BMP code points for the variable-width kernels of
 * gb18030_runs.h: a three-byte form is stored as four bytes at once (the
 * fourth is overwritten by the next character or left beyond the count), so
 * four bytes of room are asked for. */
struct Utf8BmpWriter {
    static constexpr size_t store_room = 4;

    static size_t store_variable(unsigned char *out, uint32_t u) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (u >= 0x800 && u < 0x10000) {
            const uint32_t word =
                (0xE0u | u >> 12) | (0x80u | (u >> 6 & 0x3Fu)) << 8 | (0x80u | (u & 0x3Fu)) << 16;
            memcpy(out, &word, 4);
            return 3;
        }
#endif
        return utf8_store(out, u);
    }
};

/* The UTF-8 form of ASCII code points, one byte each: a fixed-width writer
 * for runs of one-byte characters. */
struct Utf8AsciiWriter {
    static constexpr size_t width = 1;
    static constexpr bool big_endian = false;

    static void store(unsigned char *out, uint32_t code_point) {
        out[0] = (unsigned char)code_point;
    }
};

/* The UTF-16 form of code points of the BMP, unchecked, for loops that
 * write many at a time (a fixed-width writer): one unit each. */
template <bool BigEndian>
struct Utf16Writer {
    static constexpr size_t width = 2;
    static constexpr bool big_endian = BigEndian;

    static void store(unsigned char *out, uint32_t code_point) {
        uint16_t unit = (uint16_t)code_point;
        if constexpr (byte_order_swapped(BigEndian)) unit = __builtin_bswap16(unit);
        memcpy(out, &unit, 2);
    }
};

/* The UTF-32 form of code points, unchecked, for loops that write many at
 * a time (a fixed-width writer). */
template <bool BigEndian>
struct Utf32Writer {
    static constexpr size_t width = 4;
    static constexpr bool big_endian = BigEndian;

    static void store(unsigned char *out, uint32_t code_point) {
        if constexpr (byte_order_swapped(BigEndian)) code_point = __builtin_bswap32(code_point);
        memcpy(out, &code_point, 4);
    }
};

/* The UCS-4BE form of code points, unchecked, for loops that write many at a
 * time (a fixed-width writer): the four bytes of UTF-32BE, for any 32-bit
 * value. */
using Ucs4beWriter = Utf32Writer<true>;

#endif
