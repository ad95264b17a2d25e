// SPDX-License-Identifier: MIT
/*
 * The UCS-4 big-endian descriptor, its byte-order word and its reader.
 */
#include "encodings/UCS-4.h"

#include <stdlib.h>

#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/consistency_check.h"

/* Creates the byte-order word (8 bytes from malloc) or, when it exists,
 * clears its three fields in place so that the next use decides afresh. */
int32_t init_unicode_udata(void **udata) {
    if (*udata == NULL) {
        void *block = malloc(sizeof(unicode_udata));
        if (block == NULL) {
            errno = ENOMEM;
            return -1;
        }
        *static_cast<unicode_udata *>(block) = unicode_udata{0, 0};
        *udata = block;
    }
    static_cast<unicode_udata *>(*udata)->word &= ~UCS4_FIELDS_MASK;
    return 1;
}

void assign_endianness(uint32_t *word) {
    *word = (*word & ~UCS4_FIELDS_MASK) | 0x001u /* decided */ | 0x000u /* big-endian */ |
            0x100u /* no mark due */;
}

/* A leading byte-order mark does not change the byte order: it stays
 * big-endian, and the mark itself is skipped by the reader. */
void detect_endianness(uint32_t * /*word*/, const unsigned char * /*inbuf*/) {}

void set_endianness(uint32_t *word, const unsigned char *inbuf) {
    assign_endianness(word);
    detect_endianness(word, inbuf);
}

/* Slot read_char: one big-endian value.  U+FEFF carries no character; U+FFFE,
 * U+FFFF, surrogates and values with the top bit set are illegal (4 bytes). */
int32_t read_ucs4_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc) {
    ICV_CHECK(ICV_UCS4_PATH, st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 4) {
        st->_errno = EINVAL;
        return 0;
    }
    uint32_t *word = &static_cast<unicode_udata *>(st->from_enc_udata)->word;
    if ((*word & UCS4_ENDIAN_DECIDED_MASK) == 0) set_endianness(word, inbuf);
    uint32_t value =
        (uint32_t)inbuf[0] << 24 | (uint32_t)inbuf[1] << 16 | (uint32_t)inbuf[2] << 8 | inbuf[3];
    if (value == UCS4_BYTE_ORDER_MARK) {
        *inc = ICV_INC_NO_CHAR;
        return 4;
    }
    if (ucs4_value_is_illegal(value)) {
        st->_errno = EILSEQ;
        return 4;
    }
    if (st->_errno == 0) *inc = value;
    return 4;
}

extern "C" ICV_EXPORT const encoding_desc ucs4be_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof GENERIC_UCS4_NON_ID_CHARS,
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    ascii_hex_to_int,
    init_unicode_udata,
    nullptr, /* save_udata: the byte-order word is never rolled back */
    nullptr, /* restore_udata */
    read_ucs4_char,
    nullptr, /* read_wchar */
    output_ucs4_char,
    nullptr, /* output_wchar */
    nullptr, /* output_reset: no mark to write */
    dummy_inc_to_ucs4,
    dummy_ucs4_to_inc,
};
