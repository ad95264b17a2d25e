/* SPDX-License-Identifier: MIT */
/*
 * The GBK encoding (Windows code page 936): ASCII, the byte 0x80 for U+20AC,
 * and 21791 two-byte codes, each with its GB18030 value; the descriptor
 * gbk_desc.
 *
 * The two-byte codes have GB18030's form (lead 0x81-0xFE, trail 0x40-0x7E or
 * 0x80-0xFE); the set GBK holds is gbk_two_byte_set.  GBK has no four-byte
 * codes, so a character outside it is one the target cannot hold.  The
 * two-byte codes GB18030 defines beyond GBK (the user-defined areas, other
 * private-use codes, and 81 characters such as 0xA2E3 for U+20AC) are valid
 * in form without a value: illegal input, as the C library's GBK has them.
 */
#ifndef ENCODINGS_GBK_H
#define ENCODINGS_GBK_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_subset.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_GBK_PATH "../encodings/GBK"

extern "C" const encoding_desc gbk_desc;

/* The one byte of 0x80 or more that is a character by itself. */
#define GBK_EURO_BYTE 0x80u
#define GBK_EURO_UCS4 0x20ACu

/*
 * Frames the character at inbuf (inbytesleft >= 1) without looking past
 * inbytesleft bytes.  Returns its length, 1 or 2, with *error 0; 1 with
 * *error EILSEQ for 0xFF and for a lead byte whose next byte is no trail
 * byte (that byte, ASCII or 0xFF, starts the next character); 0 with *error
 * EINVAL when the input ends after a lead byte.
 */
inline int32_t gbk_frame(const unsigned char *inbuf, size_t inbytesleft, int32_t *error) {
    if (inbuf[0] <= GBK_EURO_BYTE) return 1;
    if (!gb18030_is_lead(inbuf[0])) {
        *error = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) {
        *error = EINVAL;
        return 0;
    }
    if (gb18030_is_trail(inbuf[1])) return 2;
    *error = EILSEQ;
    return 1;
}

/* Slot read_char: one character, as gbk_frame frames it. */
inline int32_t read_gbk_char(generic_iconv_state *st, const unsigned char *inbuf,
                             size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_GBK_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    int32_t error = 0;
    const int32_t length = gbk_frame(inbuf, inbytesleft, &error);
    if (error != 0) {
        st->_errno = error;
        return length;
    }
    *inc = mb_to_inc(inbuf, (size_t)length);
    return length;
}

/* Slot inc_to_ucs4: ASCII, 0x80, or a two-byte code of the set; no value for
 * any other code. */
inline int32_t gbk_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    uint32_t u;
    if (inc < MSB)
        u = inc;
    else if (inc == GBK_EURO_BYTE)
        u = GBK_EURO_UCS4;
    else if (!two_byte_subset_to_ucs4(gbk_two_byte_set, inc, &u))
        return 0;
    ucs4[0] = u;
    *ucs4_len = 4;
    return 4;
}

/* Slot ucs4_to_inc; the length is not used (one value is read). */
inline int32_t ucs4_to_gbk_inc(uint32_t *inc, const uint32_t *ucs4, size_t /*ucs4_len*/) {
    const uint32_t u = ucs4[0];
    uint32_t code;
    if (u < MSB)
        code = u;
    else if (u == GBK_EURO_UCS4)
        code = GBK_EURO_BYTE;
    else if ((code = ucs4_to_two_byte_subset(gbk_two_byte_set, u)) == 0)
        return 0;
    inc[0] = code;
    return 4;
}

#endif
