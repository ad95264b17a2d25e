/* SPDX-License-Identifier: MIT */
/*
 * The pair loop of UCS-4BE -> GB18030, compiled into its self-contained
 * module: the template of pairs/unicode_to_gb18030_loop.h with the UCS-4BE
 * source and the 2000 edition.
 */
#ifndef PAIRS_UCS4BE_TO_GB18030_H
#define PAIRS_UCS4BE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

/* At the scalar, SSE2, AVX2 and AVX-512 levels. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop ucs4be_to_gb18030_loop;

#endif
