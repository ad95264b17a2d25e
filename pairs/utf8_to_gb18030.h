/*
 * The character loop specialised for UTF-8 -> GB18030, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_UTF8_TO_GB18030_H
#define PAIRS_UTF8_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

/* At the scalar, SSE2 and NEON levels. */
extern "C" __attribute__((visibility("hidden"))) const pair_loop utf8_to_gb18030_loop;

#endif
