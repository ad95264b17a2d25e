/*
 * The record of libicv-codesets.so.1, and the table of the pair loops that
 * its engine converts through.
 */
#include "codesets/codesets.h"

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_utf16_utf32.h"
#include "pairs/gb18030_to_utf8.h"
#include "pairs/utf8_to_gb18030.h"

namespace {

const icv_codesets codesets = {
    ICV_CODESETS_ABI,
    sizeof(generic_iconv_state),
    _generic_iconv_open,
    _generic_iconv_close,
    _generic_iconv,
    &gb18030_desc,
    &gb18030_2022_desc,
    &ucs4be_desc,
    &utf8_desc,
    &utf16_desc,
    &utf16be_desc,
    &utf16le_desc,
    &utf32_desc,
    &utf32be_desc,
    &utf32le_desc,
};

const pair_loop *const library_pair_loops[] = {
    &gb18030_to_utf8_loop,    &utf8_to_gb18030_loop,    &gb18030_to_utf16_loop,
    &gb18030_to_utf16be_loop, &gb18030_to_utf16le_loop, &gb18030_to_utf32_loop,
    &gb18030_to_utf32be_loop, &gb18030_to_utf32le_loop,
};

} // namespace

const pair_loop_table generic_iconv_pair_loops = {
    library_pair_loops, sizeof library_pair_loops / sizeof library_pair_loops[0]};

const icv_codesets *icv_codesets_v1(void) { return &codesets; }
