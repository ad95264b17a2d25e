/*
 * The character loop specialised for UCS-4BE -> GB18030, for the table of
 * pair loops of the module UCS-4BE@GB18030 (generic_iconv/pair_loop.h).
 */
#ifndef PAIRS_UCS4BE_TO_GB18030_H
#define PAIRS_UCS4BE_TO_GB18030_H

#include "generic_iconv/pair_loop.h"

extern "C" __attribute__((visibility("hidden"))) const pair_loop ucs4be_to_gb18030_loop;

#endif
