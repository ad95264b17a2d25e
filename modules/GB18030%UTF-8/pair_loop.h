/*
 * The character loop specialised for GB18030 -> UTF-8, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef MODULES_GB18030_UTF_8_PAIR_LOOP_H
#define MODULES_GB18030_UTF_8_PAIR_LOOP_H

#include "encodings/GB18030_block_kernels.h"
#include "generic_iconv/pair_loop.h"

extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_utf8_loop;

/* The same loop with its kernels at each level of Gb18030Level (a test hook). */
extern "C" __attribute__((visibility("hidden"))) const pair_loop
    gb18030_to_utf8_loop_at_level[GB18030_LEVEL_COUNT];

#endif
