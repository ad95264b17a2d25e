/* SPDX-License-Identifier: MIT */
/*
 * The UCS-4 big-endian encoding: four bytes per character, most significant
 * first, never a byte-order mark.  The internal code is the code point.
 *
 * Private data: one byte-order word per conversion and side, of which three
 * 4-bit fields are used; every other bit is left as found.
 */
#ifndef ENCODINGS_UCS_4_H
#define ENCODINGS_UCS_4_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

#define ICV_UCS4_PATH "../encodings/UCS-4"

extern "C" const encoding_desc ucs4be_desc;

/* Fields of the byte-order word. */
#define UCS4_ENDIAN_DECIDED_MASK 0x00Fu /* 1 once the byte order is decided */
#define UCS4_LITTLE_ENDIAN_MASK 0x0F0u  /* 0: big-endian, the only value stored */
#define UCS4_BOM_HANDLED_MASK 0xF00u    /* 1: no byte-order mark is due */
#define UCS4_FIELDS_MASK 0xFFFu

typedef struct unicode_udata {
    uint32_t word;
    uint32_t unused;
} unicode_udata;

int32_t init_unicode_udata(void **udata);
void assign_endianness(uint32_t *word);
void set_endianness(uint32_t *word, const unsigned char *inbuf);
void detect_endianness(uint32_t *word, const unsigned char *inbuf);
int32_t read_ucs4_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc);

/* U+FEFF, which the reader takes for a byte-order mark: bytes that carry no
 * character. */
#define UCS4_BYTE_ORDER_MARK 0x0000FEFFu

/* The values the reader refuses: U+FFFE, U+FFFF, the surrogates and values
 * with the top bit set. */
inline bool ucs4_value_is_illegal(uint32_t value) {
    return value == 0x0000FFFEu || value == 0x0000FFFFu || value > 0x7FFFFFFFu ||
           (value >= 0xD800u && value <= 0xDFFFu);
}

/* Big-endian, decided on first use; the decision always comes out the same. */
inline void ucs4_decide_on_output(uint32_t *word) {
    if ((*word & UCS4_ENDIAN_DECIDED_MASK) == 0) assign_endianness(word);
}

/* Slot output_char: the code as four bytes, unchecked (the engine judged it). */
inline int32_t output_ucs4_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                size_t outbytesleft) {
    ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
    if (outbytesleft < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    outbuf[0] = (unsigned char)(inc >> 24);
    outbuf[1] = (unsigned char)(inc >> 16);
    outbuf[2] = (unsigned char)(inc >> 8);
    outbuf[3] = (unsigned char)inc;
    return 4;
}

#endif
