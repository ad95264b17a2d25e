/* SPDX-License-Identifier: MIT */
/*
 * The 2022 edition of the GB18030 mapping, as far as it differs from the 2000
 * tables in gb18030_tables.h: records in the same form, strictly ascending by
 * key, derived at build time from gb18030_2022_changes.h.
 *
 *  gb18030_2022_code_tab     two- and four-byte codes whose value changed
 *                            -> their 2022 code point
 *  gb18030_2022_unicode_tab  the code points concerned -> their 2022 code
 *
 * Every code and code point not in these tables maps as in the 2000 tables,
 * except beyond the BMP, which the 2000 tables do not cover.
 */
#ifndef ENCODINGS_GB18030_2022_TABLES_H
#define ENCODINGS_GB18030_2022_TABLES_H

#include "encodings/gb18030_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Two records per listed change: the two-byte code and the four-byte code
 * that trade values. */
#define GB18030_2022_CHANGES_TAB_LEN 38

extern const mapping_record gb18030_2022_code_tab[GB18030_2022_CHANGES_TAB_LEN];
extern const mapping_record gb18030_2022_unicode_tab[GB18030_2022_CHANGES_TAB_LEN];

#ifdef __cplusplus
}
#endif

#endif
