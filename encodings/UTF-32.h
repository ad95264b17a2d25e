/* SPDX-License-Identifier: MIT */
/*
 * UTF-32: one 32-bit unit per scalar value.  UTF-32BE and UTF-32LE fix the
 * byte order and read U+FEFF as an ordinary character; UTF-32 writes a mark
 * and reads one at the start (byte_order_mark.h).  The internal code is the
 * code point.
 *
 * A unit that is no scalar value (a surrogate, a value above U+10FFFF) is
 * illegal, 4 bytes; less than a unit is incomplete.  U+FFFE and U+FFFF are
 * characters like any other: unlike UCS-4BE, these forms refuse only what
 * Unicode does.
 *
 * The per-character functions are inline so that a loop specialised for this
 * encoding can inline them; the descriptors hold their addresses.
 */
#ifndef ENCODINGS_UTF_32_H
#define ENCODINGS_UTF_32_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/byte_order_mark.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_UTF32_PATH "../encodings/UTF-32"

extern "C" const encoding_desc utf32_desc;
extern "C" const encoding_desc utf32be_desc;
extern "C" const encoding_desc utf32le_desc;

template <bool BigEndian>
int32_t read_utf32_form_char(generic_iconv_state *st, const unsigned char *inbuf,
                             size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_UTF32_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    if (inbytesleft < 4) {
        st->_errno = EINVAL;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | inbuf[BigEndian ? i : 3 - i];
    if (!is_unicode_scalar(value)) {
        st->_errno = EILSEQ;
        return 4;
    }
    *inc = value;
    return 4;
}

/* The scalar value as four bytes, or nothing with E2BIG.  The engine hands
 * over scalar values only (ucs4_to_unicode_inc). */
template <bool BigEndian>
int32_t output_utf32_form_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                               size_t outbytesleft) {
    ICV_CHECK(ICV_UTF32_PATH, is_unicode_scalar(inc));
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    for (int i = 0; i < 4; ++i) outbuf[BigEndian ? 3 - i : i] = (unsigned char)(inc >> (8 * i));
    return 4;
}

/* Slots read_char and output_char of the three descriptors. */
inline int32_t read_utf32be_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, uint32_t *inc) {
    return read_utf32_form_char<true>(st, inbuf, inbytesleft, inc);
}
inline int32_t read_utf32le_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, uint32_t *inc) {
    return read_utf32_form_char<false>(st, inbuf, inbytesleft, inc);
}
inline int32_t read_utf32_char(generic_iconv_state *st, const unsigned char *inbuf,
                               size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_UTF32_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    return read_with_byte_order_mark<4, read_utf32be_char, read_utf32le_char>(st, inbuf,
                                                                              inbytesleft, inc);
}

inline int32_t output_utf32be_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    return output_utf32_form_char<true>(st, inc, outbuf, outbytesleft);
}
inline int32_t output_utf32le_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    return output_utf32_form_char<false>(st, inc, outbuf, outbytesleft);
}
inline int32_t output_utf32_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                 size_t outbytesleft) {
    return output_with_byte_order_mark<4, output_utf32be_char>(st, inc, outbuf, outbytesleft);
}

#endif
