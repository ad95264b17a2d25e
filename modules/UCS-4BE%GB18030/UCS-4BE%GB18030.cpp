// SPDX-License-Identifier: MIT
/*
 * The UCS-4BE -> GB18030 module: the same engine and descriptors bound the
 * other way round, so that text converted to UCS-4BE can come back and the
 * escapes it carries can be restored into the original bytes.
 */
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/pair_loop.h"
#include "pairs/ucs4be_to_gb18030.h"

extern "C" ICV_EXPORT void *_icv_open(void) {
    return icv_open_conversion(&ucs4be_desc, &gb18030_desc);
}

/* The pair has a loop of its own. */
static const pair_loop *const module_pair_loops[] = {&ucs4be_to_gb18030_loop};
const pair_loop_table generic_iconv_pair_loops = {module_pair_loops, 1};
