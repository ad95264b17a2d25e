/* SPDX-License-Identifier: MIT */
/*
 * GBK and GB2312 as targets of the pair loops from the Unicode forms, in the
 * form of the GB18030 editions (pairs/gb18030_editions.h): the mapping slot,
 * the dense table of BMP codes (encodings/gb18030_bmp_codes.h) and the store.
 *
 * Their tables hold only two-byte codes, so the kernels of the editions
 * take every character these code sets write as two bytes, and stop in front
 * of the rest: the step writes GBK's 0x80 for U+20AC, and the policies for
 * unmappable characters take everything else.
 */
#ifndef PAIRS_GBK_GB2312_TARGETS_H
#define PAIRS_GBK_GB2312_TARGETS_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/gb18030_bmp_codes.h"

template <decltype(encoding_desc::ucs4_to_inc) Ucs4ToInc, const gb18030_bmp_codes &Codes>
struct TwoByteCodeSetTarget {
    static constexpr auto ucs4_to_inc = Ucs4ToInc;
    static __attribute__((always_inline)) const gb18030_bmp_codes &codes() { return Codes; }

    /* The two bytes of u's code; 0 where it has no two-byte code. */
    static __attribute__((always_inline)) size_t store(uint32_t u, unsigned char *out) {
        if (u >= 0x10000) return 0;
        const uint32_t v = Codes.code[u];
        if (v < GB18030_BMP_TWO_BYTE_MIN) return 0;
        out[0] = (unsigned char)(v >> 8);
        out[1] = (unsigned char)v;
        return 2;
    }
};

using GbkTarget = TwoByteCodeSetTarget<ucs4_to_gbk_inc, gbk_bmp_codes>;
using Gb2312Target = TwoByteCodeSetTarget<ucs4_to_gb2312_inc, gb2312_bmp_codes>;

#endif
