/* SPDX-License-Identifier: MIT */
/*
 * The pair loops from GBK and GB2312 to both GB18030 editions (to UTF-8:
 * pairs/gb18030_to_utf8.h), for the table of pair loops of the code-set
 * library (generic_iconv/pair_loop.h).  All are the one template of
 * pairs/gbk_gb2312_loops.cpp.
 */
#ifndef PAIRS_GBK_GB2312_LOOPS_H
#define PAIRS_GBK_GB2312_LOOPS_H

#include "generic_iconv/pair_loop.h"

#define ICV_GBK_GB2312_LOOPS(X) \
    X(gbk_to_gb18030_loop)      \
    X(gbk_to_gb18030_2022_loop) \
    X(gb2312_to_gb18030_loop)   \
    X(gb2312_to_gb18030_2022_loop)

#define ICV_DECLARE_LOOP(name) \
    extern "C" __attribute__((visibility("hidden"))) const pair_loop name;
ICV_GBK_GB2312_LOOPS(ICV_DECLARE_LOOP)
#undef ICV_DECLARE_LOOP

#endif
