/* SPDX-License-Identifier: MIT */
/*
 * The character loops specialised for GB18030 -> UTF-16, UTF-16BE, UTF-16LE,
 * UTF-32, UTF-32BE and UTF-32LE (and, for the 2022 edition, UCS-4BE), for
 * the table of pair loops of the code-set library (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UTF16_UTF32_H
#define PAIRS_GB18030_TO_UTF16_UTF32_H

#include "generic_iconv/pair_loop.h"

/* Each at the scalar, SSE2, AVX2 and AVX-512 levels. */
extern "C" {
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf16_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf16be_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf16le_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf32_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf32be_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_to_utf32le_loop;
/* GB18030-2022: the same loops over the 2022 edition's tables. */
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf16_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf16be_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf16le_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_ucs4be_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf32_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf32be_loop;
__attribute__((visibility("hidden"))) extern const pair_loop gb18030_2022_to_utf32le_loop;
}

#endif
