/*
 * The character loop specialised for GB18030 -> UTF-8, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UTF8_H
#define PAIRS_GB18030_TO_UTF8_H

#include "generic_iconv/pair_loop.h"
#include "kernels/gb18030_blocks_x86.h"

extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_utf8_loop;

/* The same loop with its kernels at each level of Gb18030Level (a test hook). */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_to_utf8_loop_at_level[GB18030_LEVEL_COUNT];

/* GB18030-2022 -> UTF-8: the same loop over the 2022 edition's tables
 * (gb18030_edition.h), and its levels. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_2022_to_utf8_loop;
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_2022_to_utf8_loop_at_level[GB18030_LEVEL_COUNT];

#endif
