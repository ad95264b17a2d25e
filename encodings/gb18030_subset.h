/* SPDX-License-Identifier: MIT */
/*
 * What GBK and GB2312 share: each holds a set of GB18030's two-byte codes
 * with GB18030's values (gbk_gb2312_tables.h), so a lookup is GB18030's with
 * the set's bit in front of it, and their descriptors have the same texts
 * and the same writer as GB18030's.
 */
#ifndef ENCODINGS_GB18030_SUBSET_H
#define ENCODINGS_GB18030_SUBSET_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030.h"
#include "encodings/encoding_common.h"
#include "encodings/gbk_gb2312_tables.h"
#include "generic_iconv/generic_iconv.h"

/* Whether the internal code has the shape of a two-byte GB18030 code: a lead
 * byte 0x81-0xFE and a trail byte, and nothing above them. */
inline bool is_gb18030_two_byte_code(uint32_t inc) {
    return (inc >> 16) == 0 && gb18030_is_lead((unsigned char)(inc >> 8)) &&
           gb18030_is_trail((unsigned char)inc);
}

/* Whether the set holds the two-byte code lead trail, which must have the
 * shape of one. */
inline bool two_byte_set_has(const uint64_t *set, unsigned char lead, unsigned char trail) {
    const uint32_t i = gbk_index_guess(lead, trail);
    return ((set[i / 64] >> (i % 64)) & 1u) != 0;
}

/* A code of the set -> its GB18030 code point; 1 when the set holds the code,
 * 0 for any other code (of any shape). */
inline int32_t two_byte_subset_to_ucs4(const uint64_t *set, uint32_t inc, uint32_t *ucs4) {
    if (!is_gb18030_two_byte_code(inc)) return 0;
    const unsigned char lead = (unsigned char)(inc >> 8), trail = (unsigned char)inc;
    if (!two_byte_set_has(set, lead, trail)) return 0;
    return gbk2_to_ucs4(lead, trail, ucs4);
}

/* A code point -> its GB18030 code when that is a two-byte code of the set;
 * 0 otherwise. */
inline uint32_t ucs4_to_two_byte_subset(const uint64_t *set, uint32_t u) {
    unsigned char mb[4];
    if (ucs4_to_gb18030(u, mb) != 2 || !two_byte_set_has(set, mb[0], mb[1])) return 0;
    return (uint32_t)mb[0] << 8 | mb[1];
}

/*
 * The descriptor of a code set of GB18030's two-byte codes: GB18030's
 * replacement "?" and escape prefixes, the ASCII digit rule, and the writer
 * that writes a code's bytes.  No wide-character form, no private data, no
 * shift state.
 */
constexpr encoding_desc gb18030_subset_desc(
    int32_t (*read_char)(generic_iconv_state *, const unsigned char *, size_t, uint32_t *),
    int32_t (*inc_to_ucs4)(uint32_t *, size_t *, uint32_t),
    int32_t (*ucs4_to_inc)(uint32_t *, const uint32_t *, size_t)) {
    return encoding_desc{
        GENERIC_UCS4_NON_ID_CHARS,
        sizeof GENERIC_UCS4_NON_ID_CHARS,
        GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        ascii_hex_to_int,
        nullptr, /* init_udata */
        nullptr, /* save_udata */
        nullptr, /* restore_udata */
        read_char,
        nullptr, /* read_wchar */
        output_gb18030_char,
        nullptr, /* output_wchar */
        nullptr, /* output_reset */
        inc_to_ucs4,
        ucs4_to_inc,
    };
}

#endif
