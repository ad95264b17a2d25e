/* SPDX-License-Identifier: MIT */
/*
 * The two GB18030 editions as targets of a pair loop's plain runs: each
 * edition's mapping from code points, with its dense table of BMP codes
 * (encodings/gb18030_bmp_codes.h), and the writer of the bytes, which is the
 * same for both.
 *
 * An edition E has
 *
 *   E::ucs4_to_inc        its slot, for the loop's step
 *   E::codes()            its table of BMP codes
 *   E::store(u, out)      writes the code of u (U+0080 up, not a surrogate)
 *                         at out, which has room for 4 bytes, and returns
 *                         its length; 0, writing nothing, where u has no
 *                         code (the step's non-identical character)
 *
 * The stores give exactly the bytes of E::ucs4_to_inc: the tables are
 * derived from it, and the supplementary range is the arithmetic of
 * GB18030-2022.h.
 */
#ifndef PAIRS_GB18030_EDITIONS_H
#define PAIRS_GB18030_EDITIONS_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/gb18030_bmp_codes.h"
#include "encodings/gb18030_four_byte.h"

#define ICV_EDITION __attribute__((always_inline)) inline

struct Gb18030Edition2000 {
    static constexpr auto ucs4_to_inc = ucs4_to_gb18030_inc;
    static ICV_EDITION const gb18030_bmp_codes &codes() { return gb18030_bmp_codes_2000; }

    /* The BMP only. */
    static ICV_EDITION size_t store(uint32_t u, unsigned char *out) {
        if (u >= 0x10000) return 0;
        return gb18030_store_bmp_code(codes(), u, codes().code[u], out);
    }
};

struct Gb18030Edition2022 {
    static constexpr auto ucs4_to_inc = ucs4_to_gb18030_2022_inc;
    static ICV_EDITION const gb18030_bmp_codes &codes() { return gb18030_bmp_codes_2022; }

    /* All of Unicode: beyond the BMP, the four-byte codes from 0x90308130 in
     * order. */
    static ICV_EDITION size_t store(uint32_t u, unsigned char *out) {
        if (u < 0x10000) return gb18030_store_bmp_code(codes(), u, codes().code[u], out);
        if (u > GB18030_SUPPLEMENTARY_LAST_UCS4) return 0;
        gb18030_store_four_byte(gb4_linear_index(GB18030_SUPPLEMENTARY_FIRST_CODE) +
                                    (u - GB18030_SUPPLEMENTARY_FIRST_UCS4),
                                out);
        return 4;
    }
};

#endif
