/*
 * The pair loop of UCS-4BE -> GB18030, compiled into its self-contained
 * module: the template of pairs/unicode_to_gb18030_loop.h with the UCS-4BE
 * source and the 2000 edition.
 */
#ifndef PAIRS_UCS4BE_TO_GB18030_H
#define PAIRS_UCS4BE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"
#include "kernels/gb18030_blocks_x86.h"

/* Its kernels are those of the best level the CPU runs, chosen at each call. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop ucs4be_to_gb18030_loop;

/* For tests only: the same loop with the kernels of one level forced, indexed
 * by Gb18030Level.  A level the CPU lacks must not be called. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    ucs4be_to_gb18030_loop_at_level[GB18030_LEVEL_COUNT];

#endif
