/*
 * The character loop specialised for UTF-8 -> GB18030, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef MODULES_UTF_8_GB18030_PAIR_LOOP_H
#define MODULES_UTF_8_GB18030_PAIR_LOOP_H

#include "generic_iconv/pair_loop.h"

extern "C" __attribute__((visibility("hidden"))) const pair_loop utf8_to_gb18030_loop;

#endif
