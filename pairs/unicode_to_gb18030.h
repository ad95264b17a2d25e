/* SPDX-License-Identifier: MIT */
/*
 * The pair loops from the Unicode forms to both GB18030 editions, and from
 * UCS-4BE to GB18030-2022, for the table of pair loops of the code-set
 * library (generic_iconv/pair_loop.h).  UCS-4BE -> GB18030 belongs to its
 * self-contained module (pairs/ucs4be_to_gb18030.h).  All are the one
 * template of pairs/unicode_to_gb18030_loop.h.
 */
#ifndef PAIRS_UNICODE_TO_GB18030_H
#define PAIRS_UNICODE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

#define ICV_UNICODE_TO_GB18030_LOOPS(X) \
    X(utf8_to_gb18030_loop)             \
    X(utf8_to_gb18030_2022_loop)        \
    X(utf16_to_gb18030_loop)            \
    X(utf16_to_gb18030_2022_loop)       \
    X(utf16be_to_gb18030_loop)          \
    X(utf16be_to_gb18030_2022_loop)     \
    X(utf16le_to_gb18030_loop)          \
    X(utf16le_to_gb18030_2022_loop)     \
    X(utf32_to_gb18030_loop)            \
    X(utf32_to_gb18030_2022_loop)       \
    X(utf32be_to_gb18030_loop)          \
    X(utf32be_to_gb18030_2022_loop)     \
    X(utf32le_to_gb18030_loop)          \
    X(utf32le_to_gb18030_2022_loop)     \
    X(ucs4be_to_gb18030_2022_loop)

/* At the scalar, SSE2, AVX2 and AVX-512 levels. */
#define ICV_DECLARE_LOOP(name) \
    extern "C" __attribute__((visibility("hidden"))) const pair_loop name;
ICV_UNICODE_TO_GB18030_LOOPS(ICV_DECLARE_LOOP)
#undef ICV_DECLARE_LOOP

#endif
