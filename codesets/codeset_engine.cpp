// SPDX-License-Identifier: MIT
/*
 * The engine entry points of a module that links libicv-codesets.so.1: the
 * library's engine, reached through its record.  The module exports the
 * two set-up names, as every module does; _generic_iconv stays inside.
 */
#include "codesets/codesets.h"

extern "C" {

ICV_EXPORT int32_t _generic_iconv_open(generic_iconv_state *st) {
    return icv_codesets_v1()->generic_iconv_open(st);
}

ICV_EXPORT void _generic_iconv_close(generic_iconv_state *st) {
    icv_codesets_v1()->generic_iconv_close(st);
}

size_t _generic_iconv(generic_iconv_state *st, const char **inbuf, size_t *inbytesleft,
                      char **outbuf, size_t *outbytesleft) {
    return icv_codesets_v1()->generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

}  // extern "C"
