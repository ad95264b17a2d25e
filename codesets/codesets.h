/* SPDX-License-Identifier: MIT */
/*
 * libicv-codesets.so.1: the encodings, their mapping tables, the engine and
 * the pair loops, once for every module that links it.
 *
 * The library exports one name, icv_codesets_v1, under a prefix no module
 * uses: nothing in it can interpose on a self-contained module's own tables
 * and descriptors in the same process.  A module reaches everything through
 * the record it returns: plain C, function pointers and descriptor
 * addresses.  New members go at the end: a new code set is a new last row of
 * codesets.def.
 */
#ifndef CODESETS_CODESETS_H
#define CODESETS_CODESETS_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Changes when a member changes its meaning; members added at the end keep it. */
#define ICV_CODESETS_ABI 1

typedef struct icv_codesets {
    uint32_t abi;        /* ICV_CODESETS_ABI */
    uint32_t state_size; /* sizeof(generic_iconv_state) */
    /* The engine (generic_iconv.h), with the library's pair loops. */
    int32_t (*generic_iconv_open)(generic_iconv_state *st);
    void (*generic_iconv_close)(generic_iconv_state *st);
    size_t (*generic_iconv)(generic_iconv_state *st, const char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft);
    /* The code sets, a member each in the order of codesets.def. */
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) \
    const encoding_desc *member;
#include "codesets/codesets.def"
} icv_codesets;

/* The library's record; constant, never null. */
__attribute__((visibility("default"))) const icv_codesets *icv_codesets_v1(void);

#ifdef __cplusplus
}
#endif

#endif
