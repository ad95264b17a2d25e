// SPDX-License-Identifier: MIT
/*
 * The GB18030 descriptor and its wide-character slots.  The byte-level
 * functions and the lookups are inline in GB18030.h.
 */
#include "encodings/GB18030.h"

#include <string.h>

#include "modules/GB18030%UCS-4BE/zh_CN.GB18030.h"

/* A wide character in host byte order -> its internal code.  A value with no
 * GB18030 form is a bad sequence of 4 bytes. */
int32_t read_gb18030_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                           uint32_t *inc) {
    ICV_CHECK(ICV_GB18030_PATH, st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 4) {
        st->_errno = EINVAL;
        return 0;
    }
    int32_t wc;
    memcpy(&wc, inbuf, sizeof wc);
    if (wc == 0) {
        *inc = 0;
        return 4;
    }
    unsigned char mb[4];
    int len = wc_to_gb18030(mb, wc);
    if (len <= 0) {
        st->_errno = EILSEQ;
        return 4;
    }
    *inc = mb_to_inc(mb, (size_t)len);
    return 4;
}

/* An internal code -> its wide character, 4 bytes in host byte order.  The
 * engine hands over valid GB18030 codes only; a code whose bytes are no
 * GB18030 character is reported as EILSEQ with nothing written. */
int32_t output_gb18030_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                             size_t outbytesleft) {
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    unsigned char mb[4];
    size_t len = inc_to_mb(inc, mb);
    int32_t wc = 0;
    if (gb18030_to_wc(&wc, mb, len) < 0) {
        st->_errno = EILSEQ;
        return 0;
    }
    memcpy(outbuf, &wc, sizeof wc);
    return 4;
}

extern "C" ICV_EXPORT constinit const encoding_desc gb18030_desc =
    gb18030_edition_desc(gb18030_inc_to_ucs4, ucs4_to_gb18030_inc);
