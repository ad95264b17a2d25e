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
 *  ucs_gb18030_dense_tab[u]                      GB18030 code of every BMP code
 *      point U+0080 up but the surrogates, as a GB18030 index (below)
 *  ucs_gb18030_two_byte_tab[u]                   the same code where it is a
 *      two-byte one, as its two bytes big-endian; 0 for the others, so that
 *      the common case needs no arithmetic on the index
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
#define UCS_GB18030_DENSE_TAB_LEN 0x10000

/*
 * A GB18030 index: the two-byte codes in order (gbk_index_guess), then the
 * four-byte codes in order (gb4_linear_index), 63360 in all, so that the
 * index fits sixteen bits where the code does not.  GB18030_INDEX_NONE marks
 * the code points without a code there (ASCII, the surrogates).
 */
#define GB18030_INDEX_NONE 0xFFFFu

extern "C" __attribute__((visibility("hidden"))) const uint16_t gbk2_dense_tab[GBK2_DENSE_TAB_LEN];
extern "C" __attribute__((visibility("hidden"))) const uint16_t gbk4_dense_tab[GBK4_UNICODE_TAB_LEN];
extern "C" __attribute__((visibility("hidden"))) const uint16_t
    ucs_gb18030_dense_tab[UCS_GB18030_DENSE_TAB_LEN];
extern "C" __attribute__((visibility("hidden"))) const uint16_t
    ucs_gb18030_two_byte_tab[UCS_GB18030_DENSE_TAB_LEN];

/*
 * The dense tables of one edition's mapping, as the kernels and pair loops
 * take them (a template argument, so that each edition's loops index their
 * own tables as directly as the 2000 edition's do):
 *   two_byte[gbk_index_guess(lead, trail)], four_byte[gb4_linear_index(code)]
 *     code points of the two-byte codes and of the four-byte codes of the BMP
 *   inverse[u]  the GB18030 index of a BMP code point, and
 *   two_byte_code[u]  its two-byte code, 0 where it has none
 *   supplementary  whether the four-byte codes from 0x90308130 on map to
 *     U+10000 up (GB18030-2022.h); the kernels never take them and leave
 *     them to the pair loop
 */
struct Gb18030Dense2000 {
    static constexpr const uint16_t *two_byte = gbk2_dense_tab;
    static constexpr const uint16_t *four_byte = gbk4_dense_tab;
    static constexpr const uint16_t *inverse = ucs_gb18030_dense_tab;
    static constexpr const uint16_t *two_byte_code = ucs_gb18030_two_byte_tab;
    static constexpr bool supplementary = false;
};

/* The GB18030 index of a two-byte code given by its index, and of a
 * four-byte code given by its linear index. */
inline uint32_t gb18030_index_of_two_byte(uint32_t two_byte_index) { return two_byte_index; }
inline uint32_t gb18030_index_of_four_byte(uint32_t linear_index) {
    return GBK_UNICODE_TAB_LEN + linear_index;
}

/* Writes the bytes of GB18030 index i (not GB18030_INDEX_NONE) at mb and
 * returns their count, 2 or 4. */
inline size_t gb18030_store_index(uint32_t i, unsigned char *mb) {
    if (i < GBK_UNICODE_TAB_LEN) {
        /* gbk_index_guess backwards. */
        const uint32_t trail = i % GB18030_TRAILS;
        mb[0] = (unsigned char)(GB18030_LEAD_MIN + i / GB18030_TRAILS);
        mb[1] = (unsigned char)(GB18030_TRAIL_MIN + trail +
                                (trail >= GB18030_TRAIL_GAP - GB18030_TRAIL_MIN ? 1u : 0u));
        return 2;
    }
    const uint32_t code = gb4_code_of_linear_index(i - GBK_UNICODE_TAB_LEN);
    mb[0] = (unsigned char)(code >> 24);
    mb[1] = (unsigned char)(code >> 16);
    mb[2] = (unsigned char)(code >> 8);
    mb[3] = (unsigned char)code;
    return 4;
}

#endif
