/* SPDX-License-Identifier: MIT */
/*
 * The character loop specialised for GB18030 -> UCS-4BE, for the table of
 * pair loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UCS4BE_H
#define PAIRS_GB18030_TO_UCS4BE_H

#include "generic_iconv/pair_loop.h"

/* At the scalar, SSE2, AVX2 and AVX-512 levels. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_ucs4be_loop;

#endif
