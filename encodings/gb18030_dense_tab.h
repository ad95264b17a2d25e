/*
 * The two-byte GB18030 values in a dense 16-bit table, derived at build time
 * from gbk_unicode_tab (tools/derive_gb18030_tables.cpp), for the kernels of
 * GB18030_kernels.h: gbk2_dense_tab[gbk_index_guess(lead, trail)] is the code
 * point of every two-byte code, lead 0x81-0xFE and trail 0x40-0x7E or
 * 0x80-0xFE.  Every such code has a value, so a range check on the two bytes
 * is all a lookup needs.  A quarter of the size of the record table, and not
 * exported: the module's data interface is the record tables.
 */
#ifndef ENCODINGS_GB18030_DENSE_TAB_H
#define ENCODINGS_GB18030_DENSE_TAB_H

#include <stdint.h>

#include "encodings/gb18030_tables.h"

/* Two values of padding behind the last, so that a 32-bit load at any index
 * stays inside the table. */
#define GBK2_DENSE_TAB_LEN (GBK_UNICODE_TAB_LEN + 2)

extern "C" __attribute__((visibility("hidden"))) const uint16_t gbk2_dense_tab[GBK2_DENSE_TAB_LEN];

#endif
