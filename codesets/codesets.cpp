// SPDX-License-Identifier: MIT
/*
 * The record of libicv-codesets.so.1, and the table of the pair loops that
 * its engine converts through, both from the rows of codesets.def.
 */
#include "codesets/codesets.h"

#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_utf16_utf32.h"
#include "pairs/gb18030_to_utf8.h"
#include "pairs/gb_code_set_loops.h"
#include "pairs/gbk_gb2312_to_unicode.h"
#include "pairs/unicode_to_unicode.h"
#include "pairs/unicode_to_gb18030.h"

/* The descriptors, each defined by its encoding (encodings/). */
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) \
    extern "C" const encoding_desc descriptor;
#include "codesets/codesets.def"

namespace {

const icv_codesets codesets = {
    ICV_CODESETS_ABI, sizeof(generic_iconv_state), _generic_iconv_open, _generic_iconv_close,
    _generic_iconv,
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) &descriptor,
#include "codesets/codesets.def"
};

const pair_loop *const library_pair_loops[] = {
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) pair_loops
#define ICV_PAIR_LOOPS(...) __VA_OPT__(__VA_ARGS__, )
#include "codesets/codesets.def"
};

}  // namespace

const pair_loop_table generic_iconv_pair_loops = {
    library_pair_loops, sizeof library_pair_loops / sizeof library_pair_loops[0]};

const icv_codesets *icv_codesets_v1(void) { return &codesets; }
