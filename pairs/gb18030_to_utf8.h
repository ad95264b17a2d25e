/* SPDX-License-Identifier: MIT */
/*
 * The character loop specialised for GB18030 -> UTF-8, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_GB18030_TO_UTF8_H
#define PAIRS_GB18030_TO_UTF8_H

#include "generic_iconv/pair_loop.h"

/* At the scalar, SSE2, AVX2, AVX-512 and NEON levels. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_utf8_loop;
/* GB18030-2022 -> UTF-8: the same loop over the 2022 edition's tables. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_2022_to_utf8_loop;

#endif
