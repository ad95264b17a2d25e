/* SPDX-License-Identifier: MIT */
/*
 * The pair loops between the code sets of GB18030's form (both editions, GBK
 * and GB2312, each into each, itself included), for the table of
 * pair loops of the code-set library (generic_iconv/pair_loop.h).  All are
 * the one template of pairs/gb_code_set_loops.cpp.
 */
#ifndef PAIRS_GB_CODE_SET_LOOPS_H
#define PAIRS_GB_CODE_SET_LOOPS_H

#include "generic_iconv/pair_loop.h"

#define ICV_GB_CODE_SET_LOOPS(X)         \
    X(gb18030_to_gb18030_loop)           \
    X(gb18030_2022_to_gb18030_2022_loop) \
    X(gbk_to_gbk_loop)                   \
    X(gb2312_to_gb2312_loop)             \
    X(gb18030_to_gb18030_2022_loop)      \
    X(gb18030_to_gbk_loop)               \
    X(gb18030_to_gb2312_loop)            \
    X(gb18030_2022_to_gb18030_loop)      \
    X(gb18030_2022_to_gbk_loop)          \
    X(gb18030_2022_to_gb2312_loop)       \
    X(gbk_to_gb18030_loop)               \
    X(gbk_to_gb18030_2022_loop)          \
    X(gbk_to_gb2312_loop)                \
    X(gb2312_to_gb18030_loop)            \
    X(gb2312_to_gb18030_2022_loop)       \
    X(gb2312_to_gbk_loop)

#define ICV_DECLARE_LOOP(name) \
    extern "C" __attribute__((visibility("hidden"))) const pair_loop name;
ICV_GB_CODE_SET_LOOPS(ICV_DECLARE_LOOP)
#undef ICV_DECLARE_LOOP

#endif
