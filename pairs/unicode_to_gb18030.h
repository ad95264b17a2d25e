/*
 * The character loops specialised for the Unicode forms -> GB18030 and
 * GB18030-2022 that the code-set library carries (generic_iconv/pair_loop.h),
 * one template over a source and an edition (unicode_to_gb18030_run.h).
 */
#ifndef PAIRS_UNICODE_TO_GB18030_H
#define PAIRS_UNICODE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

/* UTF-16, UTF-32, UTF-16BE, UTF-16LE, UTF-32BE, UTF-32LE -> GB18030. */
inline constexpr int UNICODE_TO_GB18030_LOOP_COUNT = 6;
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    unicode_to_gb18030_loops[UNICODE_TO_GB18030_LOOP_COUNT];

/* UCS-4BE, UTF-8, UTF-16BE, UTF-16LE, UTF-32BE, UTF-32LE, UTF-16, UTF-32
 * -> GB18030-2022. */
inline constexpr int UNICODE_TO_GB18030_2022_LOOP_COUNT = 8;
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    unicode_to_gb18030_2022_loops[UNICODE_TO_GB18030_2022_LOOP_COUNT];

#endif
