/*
 * The character loops specialised for the Unicode forms -> GB18030 and
 * GB18030-2022 that the code-set library carries (generic_iconv/pair_loop.h),
 * one template over a source and an edition (unicode_to_gb18030_run.h).
 */
#ifndef PAIRS_UNICODE_TO_GB18030_H
#define PAIRS_UNICODE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

extern "C" {
__attribute__((visibility("hidden"))) extern const pair_loop utf16_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf16be_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf16le_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32be_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32le_to_gb18030_loop;
__attribute__((visibility("hidden"))) extern const pair_loop ucs4be_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf8_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf16_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf16be_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf16le_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32be_to_gb18030_2022_loop;
__attribute__((visibility("hidden"))) extern const pair_loop utf32le_to_gb18030_2022_loop;
}

#endif
