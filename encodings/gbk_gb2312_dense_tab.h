/* SPDX-License-Identifier: MIT */
/*
 * Dense 16-bit tables of GBK and GB2312 as sources, in the form of
 * GB18030's (gb18030_dense_tab.h), derived at build time from their mappings
 * by tools/derive_gbk_gb2312_dense.cpp:
 *
 *  gbk_dense_tab[gbk_index_guess(lead, trail)]     code point of every
 *  gb2312_dense_tab[gbk_index_guess(lead, trail)]  two-byte code of the set,
 *      0 for every other pair of GB18030's two-byte form
 *
 * GB18030's table holds every code of that form, so a range check is all its
 * lookup needs; these code sets leave codes out (GBK the user-defined areas
 * and a few more, GB2312 all but its 94 x 94 rows and their empty cells), so
 * a lookup here also checks the value, which is never 0 for a code of the set.
 */
#ifndef ENCODINGS_GBK_GB2312_DENSE_TAB_H
#define ENCODINGS_GBK_GB2312_DENSE_TAB_H

#include <stdint.h>

#include "encodings/gb18030_dense_tab.h"

extern "C" __attribute__((visibility("hidden"))) const uint16_t gbk_dense_tab[GBK2_DENSE_TAB_LEN];
extern "C" __attribute__((visibility("hidden")))
const uint16_t gb2312_dense_tab[GBK2_DENSE_TAB_LEN];

/* The tables as the kernels take them (gb18030_dense_tab.h): no four-byte
 * codes, and holes, the value 0, among the two-byte ones. */
struct GbkDense {
    static constexpr const uint16_t *two_byte = gbk_dense_tab;
    static constexpr bool holes = true;
};
struct Gb2312Dense {
    static constexpr const uint16_t *two_byte = gb2312_dense_tab;
    static constexpr bool holes = true;
};

#endif
