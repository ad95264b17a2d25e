/* SPDX-License-Identifier: MIT */
/*
 * UTF-8: one to four bytes per scalar value.  The internal code is the code
 * point.
 *
 * The reader is strict: overlong forms, surrogates (ED A0 80 - ED BF BF),
 * values above U+10FFFF, stray continuation bytes and bytes that start
 * nothing are illegal.  An illegal sequence is reported with the length of
 * its maximal ill-formed subpart: the longest start of a well-formed sequence
 * (at least one byte), so that the byte that breaks it is read again as the
 * start of the next character.  Input ending inside a well-formed start is
 * incomplete.
 *
 * The per-character functions are inline so that a loop specialised for this
 * encoding can inline them; the descriptor holds their addresses.
 */
#ifndef ENCODINGS_UTF_8_H
#define ENCODINGS_UTF_8_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/unicode_common.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_UTF8_PATH "../encodings/UTF-8"

extern "C" const encoding_desc utf8_desc;

/*
 * Frames the character at inbuf (inbytesleft >= 1) without looking past
 * inbytesleft bytes.  Returns its length with *error 0 and its code point in
 * *code; for an illegal sequence the length of its maximal subpart with
 * *error EILSEQ; when the input ends inside a well-formed start 0 with *error
 * EINVAL.
 */
inline int32_t utf8_frame(const unsigned char *inbuf, size_t inbytesleft, int32_t *error,
                          uint32_t *code) {
    const unsigned char lead = inbuf[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    /* The lead byte gives the length and, where the second byte is narrowed,
     * its range: that excludes overlong forms (E0, F0), surrogates (ED) and
     * values above U+10FFFF (F4).  C0, C1 and F5-FF start nothing. */
    size_t length;
    uint32_t value;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        *error = EILSEQ;
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i == inbytesleft) {
            *error = EINVAL;
            return 0;
        }
        if (inbuf[i] < low || inbuf[i] > high) {
            *error = EILSEQ;
            return (int32_t)i;
        }
        value = value << 6 | (inbuf[i] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    *code = value;
    return (int32_t)length;
}

/* Slot read_char: one character, as utf8_frame frames it. */
inline int32_t read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf,
                              size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_UTF8_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    int32_t error = 0;
    uint32_t code = 0;
    const int32_t length = utf8_frame(inbuf, inbytesleft, &error, &code);
    if (error != 0) {
        st->_errno = error;
        return length;
    }
    *inc = code;
    return length;
}

/* Writes the UTF-8 form of scalar value u at out, unchecked; returns its
 * length.  For loops that check the room themselves. */
inline size_t utf8_store(unsigned char *out, uint32_t u) {
    if (u < 0x80) {
        out[0] = (unsigned char)u;
        return 1;
    }
    if (u < 0x800) {
        out[0] = (unsigned char)(0xC0u | u >> 6);
        out[1] = (unsigned char)(0x80u | (u & 0x3Fu));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = (unsigned char)(0xE0u | u >> 12);
        out[1] = (unsigned char)(0x80u | (u >> 6 & 0x3Fu));
        out[2] = (unsigned char)(0x80u | (u & 0x3Fu));
        return 3;
    }
    out[0] = (unsigned char)(0xF0u | u >> 18);
    out[1] = (unsigned char)(0x80u | (u >> 12 & 0x3Fu));
    out[2] = (unsigned char)(0x80u | (u >> 6 & 0x3Fu));
    out[3] = (unsigned char)(0x80u | (u & 0x3Fu));
    return 4;
}

/* Slot output_char: the scalar value in one to four bytes, or nothing with
 * E2BIG.  The engine hands over scalar values only (ucs4_to_unicode_inc). */
inline int32_t output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                size_t outbytesleft) {
    ICV_CHECK(ICV_UTF8_PATH, is_unicode_scalar(inc));
    const size_t length = inc < 0x80 ? 1 : inc < 0x800 ? 2 : inc < 0x10000 ? 3 : 4;
    if (outbytesleft < length) {
        st->_errno = E2BIG;
        return 0;
    }
    return (int32_t)utf8_store(outbuf, inc);
}

/* Bytes of the UTF-8 form of scalar value u. */
inline size_t utf8_length(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

#endif
