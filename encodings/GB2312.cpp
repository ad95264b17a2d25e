// SPDX-License-Identifier: MIT
/*
 * The GB2312 descriptor; the per-character functions are inline in GB2312.h.
 */
#include "encodings/GB2312.h"

extern "C" constinit const encoding_desc gb2312_desc =
    gb18030_subset_desc(read_gb2312_char, gb2312_inc_to_ucs4, ucs4_to_gb2312_inc);
