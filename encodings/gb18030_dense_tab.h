/* SPDX-License-Identifier: MIT */
/*
 * Dense 16-bit tables derived at build time from gbk_unicode_tab
 * (tools/derive_gb18030_tables.cpp) for the pair loops and kernels: a quarter
 * of the size of the record tables, so that text drawn from many characters
 * stays in the caches, and indexed straight by the code, so that a range check
 * is all a lookup needs.  Not exported: the module's data interface is the
 * record tables.
 *
 *  gbk2_dense_tab[gbk_index_guess(lead, trail)]  code point of every two-byte
 *      code, lead 0x81-0xFE and trail 0x40-0x7E or 0x80-0xFE
 *  gbk4_dense_tab[gb4_linear_index(code)]        code point of every four-byte
 *      code 0x81308130-0x8431A439
 *
 * The other way, from code points, the tables of gb18030_bmp_codes.h.
 */
#ifndef ENCODINGS_GB18030_DENSE_TAB_H
#define ENCODINGS_GB18030_DENSE_TAB_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/gb18030_four_byte.h"
#include "encodings/gb18030_layout.h"
#include "encodings/gb18030_tables.h"

/* Two values of padding behind the last, so that a 32-bit load at any index
 * stays inside the table. */
#define GBK2_DENSE_TAB_LEN (GBK_UNICODE_TAB_LEN + 2)

extern "C" __attribute__((visibility("hidden"))) const uint16_t gbk2_dense_tab[GBK2_DENSE_TAB_LEN];
extern "C" __attribute__((visibility("hidden")))
const uint16_t gbk4_dense_tab[GBK4_UNICODE_TAB_LEN];

/*
 * The dense tables of one edition's mapping, as the kernels and pair loops
 * take them (a template argument, so that each edition's loops index their
 * own tables as directly as the 2000 edition's do):
 *   two_byte[gbk_index_guess(lead, trail)], four_byte[gb4_linear_index(code)]
 *     code points of the two-byte codes and of the four-byte codes of the BMP
 *   supplementary  whether the four-byte codes from 0x90308130 on map to
 *     U+10000 up (GB18030-2022.h); the kernels never take them and leave
 *     them to the pair loop
 */
struct Gb18030Dense2000 {
    static constexpr const uint16_t *two_byte = gbk2_dense_tab;
    static constexpr const uint16_t *four_byte = gbk4_dense_tab;
    static constexpr bool supplementary = false;
};

#endif
