/* SPDX-License-Identifier: MIT */
/*
 * The GB18030 code of every code point of the BMP in sixteen bits, one dense
 * table per edition, derived at build time from the editions' mappings
 * (tools/derive_gb18030_bmp_codes.cpp) for the loops that write GB18030 from
 * Unicode: indexed straight by the code point, so a lookup is one load, and
 * holding the two-byte codes as they are written, so writing one takes no
 * arithmetic.  Not exported: the modules' data interface is the record
 * tables.
 *
 * A BMP code v of code point u (U+0080 up, not a surrogate):
 *
 *   v >= 0x8000   the two-byte code v itself (lead byte v >> 8, 0x81-0xFE);
 *   v <  0x8000   a four-byte code, of linear index (gb18030_four_byte.h)
 *                 v + four_byte_base[u >> 12].
 *
 * Linear indexes need more than fifteen bits, but within each 4096 code
 * points they span less than 0x8000 in both editions; the deriver checks
 * that.  The entries of ASCII and the surrogates, which have no code here,
 * hold GB18030_BMP_CODE_NONE, which is no two-byte code.
 *
 * So a kernel that takes the characters with two-byte codes by their entry
 * alone takes no surrogate, and none of U+FEFF, U+FFFE and U+FFFF, which
 * have four-byte codes in both editions (the deriver checks that too): the
 * code points that some source reads otherwise (a lone surrogate is no
 * character; UCS-4BE skips the first and refuses the others).  Every unit
 * of the BMP it takes is then the one-unit character of that code point in
 * every source.
 */
#ifndef ENCODINGS_GB18030_BMP_CODES_H
#define ENCODINGS_GB18030_BMP_CODES_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/gb18030_four_byte.h"

#define GB18030_BMP_CODE_NONE 0u
/* The first value of a two-byte code; below it, four-byte codes. */
#define GB18030_BMP_TWO_BYTE_MIN 0x8000u
/* One entry per code point, and two of padding, so that a 32-bit load at any
 * code point stays inside the table. */
#define GB18030_BMP_CODES_LEN (0x10000 + 2)
#define GB18030_BMP_BLOCK_SHIFT 12

typedef struct gb18030_bmp_codes {
    uint16_t code[GB18030_BMP_CODES_LEN];
    uint32_t four_byte_base[0x10000 >> GB18030_BMP_BLOCK_SHIFT];
} gb18030_bmp_codes;

/* The 2000 edition's, and the 2022 edition's. */
extern "C" __attribute__((visibility("hidden"))) const gb18030_bmp_codes gb18030_bmp_codes_2000;
extern "C" __attribute__((visibility("hidden"))) const gb18030_bmp_codes gb18030_bmp_codes_2022;

/* Writes the four bytes of the four-byte code of linear index k at out. */
inline void gb18030_store_four_byte(uint32_t k, unsigned char *out) {
    const uint32_t code = gb4_code_of_linear_index(k);
    out[0] = (unsigned char)(code >> 24);
    out[1] = (unsigned char)(code >> 16);
    out[2] = (unsigned char)(code >> 8);
    out[3] = (unsigned char)code;
}

/* Writes the code of u, whose BMP code is v, at out (room for 4 bytes);
 * returns its length, 2 or 4.  Inlined into the loops that write many: the
 * two-byte codes of Chinese text are a load, a test and a store. */
__attribute__((always_inline)) inline size_t gb18030_store_bmp_code(const gb18030_bmp_codes &codes,
                                                                    uint32_t u, uint32_t v,
                                                                    unsigned char *out) {
    if (v >= GB18030_BMP_TWO_BYTE_MIN) {
        out[0] = (unsigned char)(v >> 8);
        out[1] = (unsigned char)v;
        return 2;
    }
    gb18030_store_four_byte(v + codes.four_byte_base[u >> GB18030_BMP_BLOCK_SHIFT], out);
    return 4;
}

#endif
