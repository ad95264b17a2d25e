/* SPDX-License-Identifier: MIT */
/*
 * The pair loops between the Unicode forms and UCS-4BE, each into each,
 * itself included, for the table of pair loops of the code-set library
 * (generic_iconv/pair_loop.h).  All are the one template of
 * pairs/unicode_to_unicode.cpp.
 */
#ifndef PAIRS_UNICODE_TO_UNICODE_H
#define PAIRS_UNICODE_TO_UNICODE_H

#include "generic_iconv/pair_loop.h"

#define ICV_UNICODE_TARGETS_OF(X, form) \
    X(form##_to_utf8_loop)              \
    X(form##_to_utf16_loop)             \
    X(form##_to_utf16be_loop)           \
    X(form##_to_utf16le_loop)           \
    X(form##_to_utf32_loop)             \
    X(form##_to_utf32be_loop)           \
    X(form##_to_utf32le_loop)           \
    X(form##_to_ucs4be_loop)

#define ICV_UNICODE_TO_UNICODE_LOOPS(X) \
    ICV_UNICODE_TARGETS_OF(X, utf8)     \
    ICV_UNICODE_TARGETS_OF(X, utf16)    \
    ICV_UNICODE_TARGETS_OF(X, utf16be)  \
    ICV_UNICODE_TARGETS_OF(X, utf16le)  \
    ICV_UNICODE_TARGETS_OF(X, utf32)    \
    ICV_UNICODE_TARGETS_OF(X, utf32be)  \
    ICV_UNICODE_TARGETS_OF(X, utf32le)  \
    ICV_UNICODE_TARGETS_OF(X, ucs4be)

#define ICV_DECLARE_LOOP(name) \
    extern "C" __attribute__((visibility("hidden"))) const pair_loop name;
ICV_UNICODE_TO_UNICODE_LOOPS(ICV_DECLARE_LOOP)
#undef ICV_DECLARE_LOOP

#endif
