/*
 * The character loop specialised for GB18030 -> UTF-8, for the table of pair
 * loops of every image that converts this pair (generic_iconv/pair_loop.h).
 */
#ifndef MODULES_GB18030_UTF_8_PAIR_LOOP_H
#define MODULES_GB18030_UTF_8_PAIR_LOOP_H

#include "generic_iconv/pair_loop.h"

extern "C" __attribute__((visibility("hidden"))) const pair_loop gb18030_to_utf8_loop;

#endif
