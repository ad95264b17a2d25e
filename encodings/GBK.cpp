// SPDX-License-Identifier: MIT
/*
 * The GBK descriptor; the per-character functions are inline in GBK.h.
 */
#include "encodings/GBK.h"

extern "C" constinit const encoding_desc gbk_desc =
    gb18030_subset_desc(read_gbk_char, gbk_inc_to_ucs4, ucs4_to_gbk_inc);
