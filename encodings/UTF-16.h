/* SPDX-License-Identifier: MIT */
/*
 * UTF-16: 16-bit units, a scalar value above U+FFFF as a surrogate pair (high
 * then low).  UTF-16BE and UTF-16LE fix the byte order and read U+FEFF as an
 * ordinary character; UTF-16 writes a mark and reads one at the start
 * (byte_order_mark.h).  The internal code is the code point.
 *
 * A lone surrogate, high or low, is illegal: one unit, 2 bytes.  A high
 * surrogate with less than a whole unit after it is incomplete.  U+FFFE and
 * U+FFFF are characters like any other.
 *
 * The per-character functions are inline so that a loop specialised for this
 * encoding can inline them; the descriptors hold their addresses.
 */
#ifndef ENCODINGS_UTF_16_H
#define ENCODINGS_UTF_16_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/byte_order_mark.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_UTF16_PATH "../encodings/UTF-16"

extern "C" const encoding_desc utf16_desc;
extern "C" const encoding_desc utf16be_desc;
extern "C" const encoding_desc utf16le_desc;

template <bool BigEndian>
uint32_t utf16_unit(const unsigned char *p) {
    return BigEndian ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
}

template <bool BigEndian>
void put_utf16_unit(unsigned char *p, uint32_t unit) {
    p[BigEndian ? 0 : 1] = (unsigned char)(unit >> 8);
    p[BigEndian ? 1 : 0] = (unsigned char)unit;
}

/*
 * Frames the character at inbuf without looking past inbytesleft bytes.
 * Returns 2 or 4 with *error 0 and the code point in *code; 2 with *error
 * EILSEQ for a lone surrogate; 0 with *error EINVAL when the input ends
 * inside a unit or after a high surrogate.
 */
template <bool BigEndian>
int32_t utf16_frame(const unsigned char *inbuf, size_t inbytesleft, int32_t *error,
                    uint32_t *code) {
    if (inbytesleft < 2) {
        *error = EINVAL;
        return 0;
    }
    const uint32_t first = utf16_unit<BigEndian>(inbuf);
    if (first < 0xD800u || first > 0xDFFFu) {
        *code = first;
        return 2;
    }
    if (first >= 0xDC00u) {
        *error = EILSEQ; /* a low surrogate with no high one before it */
        return 2;
    }
    if (inbytesleft < 4) {
        *error = EINVAL;
        return 0;
    }
    const uint32_t second = utf16_unit<BigEndian>(inbuf + 2);
    if (second < 0xDC00u || second > 0xDFFFu) {
        *error = EILSEQ; /* the high surrogate alone; the next unit is read again */
        return 2;
    }
    *code = 0x10000u + ((first - 0xD800u) << 10) + (second - 0xDC00u);
    return 4;
}

template <bool BigEndian>
int32_t read_utf16_form_char(generic_iconv_state *st, const unsigned char *inbuf,
                             size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_UTF16_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    int32_t error = 0;
    uint32_t code = 0;
    const int32_t length = utf16_frame<BigEndian>(inbuf, inbytesleft, &error, &code);
    if (error != 0) {
        st->_errno = error;
        return length;
    }
    *inc = code;
    return length;
}

/* The scalar value as one unit or a surrogate pair, or nothing with E2BIG.
 * The engine hands over scalar values only (ucs4_to_unicode_inc). */
template <bool BigEndian>
int32_t output_utf16_form_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                               size_t outbytesleft) {
    ICV_CHECK(ICV_UTF16_PATH, is_unicode_scalar(inc));
    const size_t length = inc < 0x10000u ? 2 : 4;
    if (outbytesleft < length) {
        st->_errno = E2BIG;
        return 0;
    }
    if (length == 2) {
        put_utf16_unit<BigEndian>(outbuf, inc);
    } else {
        put_utf16_unit<BigEndian>(outbuf, 0xD800u + ((inc - 0x10000u) >> 10));
        put_utf16_unit<BigEndian>(outbuf + 2, 0xDC00u + (inc & 0x3FFu));
    }
    return (int32_t)length;
}

/* Slots read_char and output_char of the three descriptors. */
inline int32_t read_utf16be_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, uint32_t *inc) {
    return read_utf16_form_char<true>(st, inbuf, inbytesleft, inc);
}
inline int32_t read_utf16le_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, uint32_t *inc) {
    return read_utf16_form_char<false>(st, inbuf, inbytesleft, inc);
}
inline int32_t read_utf16_char(generic_iconv_state *st, const unsigned char *inbuf,
                               size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_UTF16_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    return read_with_byte_order_mark<2, read_utf16be_char, read_utf16le_char>(st, inbuf,
                                                                              inbytesleft, inc);
}

inline int32_t output_utf16be_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    return output_utf16_form_char<true>(st, inc, outbuf, outbytesleft);
}
inline int32_t output_utf16le_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    return output_utf16_form_char<false>(st, inc, outbuf, outbytesleft);
}
inline int32_t output_utf16_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                 size_t outbytesleft) {
    return output_with_byte_order_mark<2, output_utf16be_char>(st, inc, outbuf, outbytesleft);
}

#endif
