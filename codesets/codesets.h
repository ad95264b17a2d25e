/*
 * libicv-codesets.so.1: the encodings, their mapping tables, the engine and
 * the pair loops, once for every module that links it.
 *
 * The library exports one name, icv_codesets_v1, under a prefix no module
 * uses: nothing in it can interpose on a self-contained module's own tables
 * and descriptors in the same process.  A module reaches everything through
 * the record it returns: plain C, function pointers and descriptor
 * addresses.  New members go at the end.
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
    uint32_t abi;               /* ICV_CODESETS_ABI */
    uint32_t state_size;        /* sizeof(generic_iconv_state) */
    /* The engine (generic_iconv.h), with the library's pair loops. */
    int32_t (*generic_iconv_open)(generic_iconv_state *st);
    void (*generic_iconv_close)(generic_iconv_state *st);
    size_t (*generic_iconv)(generic_iconv_state *st, const char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft);
    /* The code sets. */
    const encoding_desc *gb18030;
    const encoding_desc *gb18030_2022;
    const encoding_desc *ucs4be;
    const encoding_desc *utf8;
    const encoding_desc *utf16;
    const encoding_desc *utf16be;
    const encoding_desc *utf16le;
    const encoding_desc *utf32;
    const encoding_desc *utf32be;
    const encoding_desc *utf32le;
} icv_codesets;

/* The library's record; constant, never null. */
__attribute__((visibility("default"))) const icv_codesets *icv_codesets_v1(void);

#ifdef __cplusplus
}
#endif

#endif
