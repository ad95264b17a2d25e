/* SPDX-License-Identifier: MIT */
/*
 * The dense tables of the GB18030-2022 mapping, in the form of the 2000
 * edition's (gb18030_dense_tab.h): those tables with the codes of
 * gb18030_2022_changes.h trading their values, derived at build time by
 * tools/derive_gb18030_2022_tables.cpp.  The supplementary range, which the
 * 2000 tables do not cover, follows by rule (GB18030-2022.h).
 *
 *  gbk2_dense_2022_tab[gbk_index_guess(lead, trail)]
 *  gbk4_dense_2022_tab[gb4_linear_index(code)]   codes 0x81308130-0x8431A439
 */
#ifndef ENCODINGS_GB18030_2022_DENSE_TAB_H
#define ENCODINGS_GB18030_2022_DENSE_TAB_H

#include <stdint.h>

#include "encodings/gb18030_dense_tab.h"

extern "C" __attribute__((visibility("hidden")))
const uint16_t gbk2_dense_2022_tab[GBK2_DENSE_TAB_LEN];
extern "C" __attribute__((visibility("hidden")))
const uint16_t gbk4_dense_2022_tab[GBK4_UNICODE_TAB_LEN];

/* The tables as the kernels take them (gb18030_dense_tab.h). */
struct Gb18030Dense2022 {
    static constexpr const uint16_t *two_byte = gbk2_dense_2022_tab;
    static constexpr const uint16_t *four_byte = gbk4_dense_2022_tab;
    static constexpr bool supplementary = true;
};

#endif
