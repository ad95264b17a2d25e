/* SPDX-License-Identifier: MIT */
/*
 * The pair loops from GBK and GB2312 to the UTF-16 and UTF-32 forms and
 * UCS-4BE (to UTF-8: pairs/gb18030_to_utf8.h), for the table of pair loops of
 * the code-set library (generic_iconv/pair_loop.h).  All are the one
 * template of pairs/gbk_gb2312_to_unicode.cpp.
 */
#ifndef PAIRS_GBK_GB2312_TO_UNICODE_H
#define PAIRS_GBK_GB2312_TO_UNICODE_H

#include "generic_iconv/pair_loop.h"

#define ICV_TWO_BYTE_CODE_SET_TO_UNICODE_OF(X, code_set) \
    X(code_set##_to_utf16_loop)                          \
    X(code_set##_to_utf16be_loop)                        \
    X(code_set##_to_utf16le_loop)                        \
    X(code_set##_to_utf32_loop)                          \
    X(code_set##_to_utf32be_loop)                        \
    X(code_set##_to_utf32le_loop)                        \
    X(code_set##_to_ucs4be_loop)

#define ICV_GBK_GB2312_TO_UNICODE_LOOPS(X)      \
    ICV_TWO_BYTE_CODE_SET_TO_UNICODE_OF(X, gbk) \
    ICV_TWO_BYTE_CODE_SET_TO_UNICODE_OF(X, gb2312)

#define ICV_DECLARE_LOOP(name) \
    extern "C" __attribute__((visibility("hidden"))) const pair_loop name;
ICV_GBK_GB2312_TO_UNICODE_LOOPS(ICV_DECLARE_LOOP)
#undef ICV_DECLARE_LOOP

#endif
