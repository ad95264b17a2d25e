/* SPDX-License-Identifier: MIT */
/*
 * The three GB18030 <-> Unicode mapping tables: constant arrays of (key, value)
 * records in host byte order, strictly ascending by key, exported as data.
 *
 *  gbk_unicode_tab   every two-byte code 0x8140-0xFEFE        -> code point
 *  gbk4_unicode_tab  every four-byte code 0x81308130-0x8431A439 -> code point
 *  unicode_gbk_tab   code points U+0080-U+FFFF but surrogates -> GB18030 code
 */
#ifndef ENCODINGS_GB18030_TABLES_H
#define ENCODINGS_GB18030_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mapping_record {
    uint32_t key;
    uint32_t value;
} mapping_record;

#define GBK_UNICODE_TAB_LEN 23940
#define GBK4_UNICODE_TAB_LEN 39420
#define UNICODE_GBK_TAB_LEN 63360

extern const mapping_record gbk_unicode_tab[GBK_UNICODE_TAB_LEN];
extern const mapping_record gbk4_unicode_tab[GBK4_UNICODE_TAB_LEN];
extern const mapping_record unicode_gbk_tab[UNICODE_GBK_TAB_LEN];

#ifdef __cplusplus
}
#endif

#endif
