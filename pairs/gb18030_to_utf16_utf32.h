/*
 * The character loops specialised for GB18030 -> UTF-16, UTF-16BE, UTF-16LE,
 * UTF-32, UTF-32BE and UTF-32LE, for the table of pair loops of the code-set
 * library (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UTF16_UTF32_H
#define PAIRS_GB18030_TO_UTF16_UTF32_H

#include "generic_iconv/pair_loop.h"
#include "kernels/gb18030_blocks_x86.h"

/* The forms, in the order of the tables below. */
inline constexpr int GB18030_FIXED_WIDTH_FORM_COUNT = 6;

/* Their kernels are those of the best level the CPU runs, chosen at each
 * call. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_to_fixed_width_loops[GB18030_FIXED_WIDTH_FORM_COUNT];

/* For tests only: the same loops with the kernels of one level forced,
 * indexed by form and then by Gb18030Level.  A level the CPU lacks must not
 * be called. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_to_fixed_width_loops_at_level[GB18030_FIXED_WIDTH_FORM_COUNT][GB18030_LEVEL_COUNT];

/* GB18030-2022 -> UCS-4BE and the forms above, in that order: the same
 * loops over the 2022 edition's tables (gb18030_edition.h). */
inline constexpr int GB18030_2022_UNICODE_FORM_COUNT = 7;

extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_2022_to_unicode_loops[GB18030_2022_UNICODE_FORM_COUNT];

/* For tests only, as above. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_2022_to_unicode_loops_at_level[GB18030_2022_UNICODE_FORM_COUNT][GB18030_LEVEL_COUNT];

#endif
