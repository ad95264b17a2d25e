/* SPDX-License-Identifier: MIT */
/*
 * The GB18030-2022 encoding: the same bytes as GB18030, mapped by the 2022
 * edition of the standard over all of Unicode, and its descriptor
 * gb18030_2022_desc.
 *
 * The reader, the writer and the wide-character form are GB18030's, since the
 * byte forms are the same.  The mapping is the 2000 tables' with the
 * differences of gb18030_2022_tables.h laid over them, and the four-byte codes
 * 0x90308130-0xE3329A35 for U+10000-U+10FFFF in order; the other four-byte
 * codes past 0x8431A439 have no value.
 */
#ifndef ENCODINGS_GB18030_2022_H
#define ENCODINGS_GB18030_2022_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "encodings/gb18030_2022_tables.h"
#include "generic_iconv/generic_iconv.h"

extern "C" const encoding_desc gb18030_2022_desc;

/* The supplementary planes, U+10000-U+10FFFF, and their four-byte codes. */
#define GB18030_SUPPLEMENTARY_FIRST_UCS4 0x10000u
#define GB18030_SUPPLEMENTARY_LAST_UCS4 0x10FFFFu
#define GB18030_SUPPLEMENTARY_FIRST_CODE 0x90308130u
#define GB18030_SUPPLEMENTARY_LAST_CODE 0xE3329A35u

/* The value that the 2022 edition gives key where it differs from the 2000
 * tables, looked up in one of the tables of differences; 1 when found. */
inline int32_t gb18030_2022_difference(const mapping_record *tab, uint32_t key, uint32_t *value) {
    int32_t idx = mapping_search(tab, GB18030_2022_CHANGES_TAB_LEN, key);
    if (idx < 0) return 0;
    *value = tab[idx].value;
    return 1;
}

/* A four-byte code of the supplementary range -> U+10000 up, in linear-index
 * order; 1 when mapped.  Codes whose bytes are no four-byte form (which no
 * reader produces) have no value. */
inline int32_t gb18030_supplementary_to_ucs4(uint32_t code, uint32_t *ucs4) {
    if (code < GB18030_SUPPLEMENTARY_FIRST_CODE || code > GB18030_SUPPLEMENTARY_LAST_CODE) return 0;
    if (!gb18030_is_digit((unsigned char)(code >> 16)) ||
        !gb18030_is_lead((unsigned char)(code >> 8)) || !gb18030_is_digit((unsigned char)code))
        return 0;
    *ucs4 = GB18030_SUPPLEMENTARY_FIRST_UCS4 + gb4_linear_index(code) -
            gb4_linear_index(GB18030_SUPPLEMENTARY_FIRST_CODE);
    return 1;
}

/* A code point of U+10000-U+10FFFF -> its four-byte code. */
inline uint32_t ucs4_to_gb18030_supplementary(uint32_t u) {
    return gb4_code_of_linear_index(gb4_linear_index(GB18030_SUPPLEMENTARY_FIRST_CODE) +
                                    (u - GB18030_SUPPLEMENTARY_FIRST_UCS4));
}

/* Slot inc_to_ucs4.  ASCII, and the codes the 2022 edition leaves as they
 * were, go to GB18030's lookup, which also stops codes that no reader
 * produces. */
inline int32_t gb18030_2022_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    uint32_t u;
    if (inc >= GB18030_SUPPLEMENTARY_FIRST_CODE) {
        if (!gb18030_supplementary_to_ucs4(inc, &u)) return 0;
    } else if (inc < MSB || !gb18030_2022_difference(gb18030_2022_code_tab, inc, &u)) {
        return gb18030_inc_to_ucs4(ucs4, ucs4_len, inc);
    }
    ucs4[0] = u;
    *ucs4_len = 4;
    return 4;
}

/* Slot ucs4_to_inc; the length is not used (one value is read).  Surrogates
 * and values past U+10FFFF have no form. */
inline int32_t ucs4_to_gb18030_2022_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    const uint32_t u = ucs4[0];
    uint32_t code;
    if (u >= GB18030_SUPPLEMENTARY_FIRST_UCS4) {
        if (u > GB18030_SUPPLEMENTARY_LAST_UCS4) return 0;
        code = ucs4_to_gb18030_supplementary(u);
    } else if (u < MSB || !gb18030_2022_difference(gb18030_2022_unicode_tab, u, &code)) {
        return ucs4_to_gb18030_inc(inc, ucs4, ucs4_len);
    }
    inc[0] = code;
    return 4;
}

#endif
