/* SPDX-License-Identifier: MIT */
/*
 * A module that converts through libicv-codesets.so.1: its binding names the
 * two code sets, and everything else comes from the library's record.
 *
 *   ICV_CODESET_MODULE(gb18030, utf8)
 *
 * defines the module's _icv_open over the record's members gb18030 and utf8.
 * The engine entry points the module exports forward to the library's
 * engine (codeset_engine.cpp), so that the library's pair loops apply.
 */
#ifndef CODESETS_CODESET_MODULE_H
#define CODESETS_CODESET_MODULE_H

#include <errno.h>

#include "codesets/codesets.h"
#include "generic_iconv/iconv_common_impl.h"

using codeset_member = const encoding_desc *icv_codesets::*;

/* A conversion between two of the library's code sets, or of one into
 * itself; the handle -1 with ENOTSUP when the library found is not the one
 * the module was built with. */
inline void *icv_open_codeset_conversion(codeset_member from, codeset_member to) {
    const icv_codesets *codesets = icv_codesets_v1();
    if (codesets->abi != ICV_CODESETS_ABI || codesets->state_size != sizeof(generic_iconv_state)) {
        errno = ENOTSUP;
        return ICV_HANDLE_FAILED;
    }
    if (from == to) return icv_open_conversion_into_itself(codesets->*from);
    return icv_open_conversion(codesets->*from, codesets->*to);
}

#define ICV_CODESET_MODULE(from, to)                                                \
    extern "C" ICV_EXPORT void *_icv_open(void) {                                   \
        return icv_open_codeset_conversion(&icv_codesets::from, &icv_codesets::to); \
    }

#endif
