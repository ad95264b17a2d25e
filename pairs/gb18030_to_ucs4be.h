/*
 * The character loop specialised for GB18030 -> UCS-4BE, for the table of
 * pair loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UCS4BE_H
#define PAIRS_GB18030_TO_UCS4BE_H

#include "generic_iconv/pair_loop.h"

#include "kernels/gb18030_blocks_x86.h"

/* Its kernels are those of the best level the CPU runs, chosen at each call. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_ucs4be_loop;

/* For tests only: the same loop with the kernels of one level forced, indexed
 * by Gb18030Level.  A level the CPU lacks must not be called. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_to_ucs4be_loop_at_level[GB18030_LEVEL_COUNT];

#endif
