/* SPDX-License-Identifier: MIT */
/*
 * The GB2312 encoding in its EUC form (EUC-CN): ASCII, and the 7445 codes of
 * GB 2312 as two bytes 0xA1-0xFE each; the descriptor gb2312_desc.
 *
 * Each code has its GB18030 value but for the two of gb2312_differences
 * (0xA1A4 is U+30FB and 0xA1AA is U+2015, where GBK and GB18030 give U+00B7
 * and U+2014); the set GB2312 holds is gb2312_two_byte_set.  Codes of the
 * EUC form that GB 2312 leaves empty are valid in form without a value:
 * illegal input.  A character outside the set is one the target cannot hold.
 */
#ifndef ENCODINGS_GB2312_H
#define ENCODINGS_GB2312_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_subset.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_GB2312_PATH "../encodings/GB2312"

extern "C" const encoding_desc gb2312_desc;

/* Both bytes of a two-byte code: the 94 rows and the 94 cells of a row. */
constexpr bool euc_cn_is_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

/*
 * Frames the character at inbuf (inbytesleft >= 1) without looking past
 * inbytesleft bytes.  Returns its length, 1 or 2, with *error 0; 1 with
 * *error EILSEQ for a byte 0x80-0xA0 or 0xFF and for a first byte whose next
 * byte is no second byte (that byte starts the next character); 0 with
 * *error EINVAL when the input ends after a first byte.
 */
inline int32_t gb2312_frame(const unsigned char *inbuf, size_t inbytesleft, int32_t *error) {
    if (inbuf[0] < MSB) return 1;
    if (!euc_cn_is_byte(inbuf[0])) {
        *error = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) {
        *error = EINVAL;
        return 0;
    }
    if (euc_cn_is_byte(inbuf[1])) return 2;
    *error = EILSEQ;
    return 1;
}

/* Slot read_char: one character, as gb2312_frame frames it. */
inline int32_t read_gb2312_char(generic_iconv_state *st, const unsigned char *inbuf,
                                size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_GB2312_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    int32_t error = 0;
    const int32_t length = gb2312_frame(inbuf, inbytesleft, &error);
    if (error != 0) {
        st->_errno = error;
        return length;
    }
    *inc = mb_to_inc(inbuf, (size_t)length);
    return length;
}

/* GB2312's own value of a code where it departs from GB18030; 1 when found. */
inline int32_t gb2312_difference_to_ucs4(uint32_t inc, uint32_t *ucs4) {
    const int32_t idx = mapping_search(gb2312_differences, GB2312_DIFFERENCES_LEN, inc);
    if (idx < 0) return 0;
    *ucs4 = gb2312_differences[idx].value;
    return 1;
}

/* The code whose GB2312 value departs from GB18030's and is u, or 0. */
inline uint32_t gb2312_difference_of_ucs4(uint32_t u) {
    for (const mapping_record &d : gb2312_differences)
        if (d.value == u) return d.key;
    return 0;
}

/* Slot inc_to_ucs4: ASCII or a code of the set; no value for any other code. */
inline int32_t gb2312_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    uint32_t u;
    if (inc < MSB)
        u = inc;
    else if (!gb2312_difference_to_ucs4(inc, &u) &&
             !two_byte_subset_to_ucs4(gb2312_two_byte_set, inc, &u))
        return 0;
    ucs4[0] = u;
    *ucs4_len = 4;
    return 4;
}

/* Slot ucs4_to_inc; the length is not used (one value is read).  GB18030's
 * code for u is no answer where GB2312 gives that code another value. */
inline int32_t ucs4_to_gb2312_inc(uint32_t *inc, const uint32_t *ucs4, size_t /*ucs4_len*/) {
    const uint32_t u = ucs4[0];
    uint32_t code;
    if (u < MSB) {
        code = u;
    } else if ((code = gb2312_difference_of_ucs4(u)) == 0) {
        code = ucs4_to_two_byte_subset(gb2312_two_byte_set, u);
        uint32_t own;
        if (code == 0 || gb2312_difference_to_ucs4(code, &own)) return 0;
    }
    inc[0] = code;
    return 4;
}

#endif
