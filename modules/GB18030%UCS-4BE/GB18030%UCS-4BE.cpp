// SPDX-License-Identifier: MIT
/*
 * The GB18030 -> UCS-4BE module: the only place that names its encodings.
 */
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_ucs4be.h"

extern "C" ICV_EXPORT void *_icv_open(void) {
    return icv_open_conversion(&gb18030_desc, &ucs4be_desc);
}

/* The pair has a loop of its own. */
static const pair_loop *const module_pair_loops[] = {&gb18030_to_ucs4be_loop};
const pair_loop_table generic_iconv_pair_loops = {module_pair_loops, 1};
