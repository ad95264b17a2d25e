/* SPDX-License-Identifier: MIT */
/*
 * What the Unicode forms (UTF-8, UTF-16, UTF-32) share: the scalar-value
 * rule, the mapping that refuses what no form can hold, the constant texts of
 * their descriptors and the descriptor built from them.  As for UCS-4, the
 * internal code is the code point; the reading mapping is the UCS identity of
 * ucs_common.h.
 */
#ifndef ENCODINGS_UNICODE_COMMON_H
#define ENCODINGS_UNICODE_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_UNICODE_COMMON_PATH "../encodings/unicode_common"

/* U+FEFF: the byte-order mark where it starts a text of the unsuffixed forms,
 * an ordinary character (zero-width no-break space) everywhere else. */
#define UNICODE_BYTE_ORDER_MARK 0xFEFFu

/* A scalar value: a code point up to U+10FFFF that is not a surrogate.  The
 * Unicode forms hold exactly these. */
inline bool is_unicode_scalar(uint32_t u) { return u <= 0x10FFFFu && (u < 0xD800u || u > 0xDFFFu); }

/* Slot ucs4_to_inc: a scalar value is its own code.  A surrogate or a value
 * above U+10FFFF (a UCS-4 source can hold both) has no representation, which
 * the engine treats as a non-identical character.  One value per call. */
inline int32_t ucs4_to_unicode_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_CHECK(ICV_UNICODE_COMMON_PATH, ucs4_len == sizeof(unsigned));
    if (!is_unicode_scalar(ucs4[0])) return 0;
    inc[0] = ucs4[0];
    return 4;
}

/* The replacement character U+FFFD, and the escape prefixes as UCS-4 values,
 * shared by every Unicode descriptor. */
inline constexpr uint32_t UNICODE_NON_ID_CHARS[] = {0xFFFD};
inline constexpr uint32_t UNICODE_NON_ID_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};  /* "NI--" */
inline constexpr uint32_t UNICODE_ILLEGAL_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D}; /* "IL--" */

/*
 * The descriptor of one Unicode form: the shared texts (U+FFFD as the
 * replacement), the ASCII digit rule and the identity mappings, with the
 * form's reader and writer and, for a form that keeps private data, its
 * three private-data slots.  No form has a wide-character form or anything
 * to write at a flush.
 */
constexpr encoding_desc unicode_form_desc(
    int32_t (*read_char)(generic_iconv_state *, const unsigned char *, size_t, uint32_t *),
    int32_t (*output_char)(generic_iconv_state *, uint32_t, unsigned char *, size_t),
    int32_t (*init_udata)(void **) = nullptr, void (*save_udata)(void *) = nullptr,
    void (*restore_udata)(void *) = nullptr) {
    return encoding_desc{
        UNICODE_NON_ID_CHARS,
        sizeof UNICODE_NON_ID_CHARS,
        UNICODE_NON_ID_PREFIX,
        sizeof UNICODE_NON_ID_PREFIX,
        UNICODE_ILLEGAL_PREFIX,
        sizeof UNICODE_ILLEGAL_PREFIX,
        ascii_hex_to_int,
        init_udata,
        save_udata,
        restore_udata,
        read_char,
        nullptr, /* read_wchar */
        output_char,
        nullptr, /* output_wchar */
        nullptr, /* output_reset */
        dummy_inc_to_ucs4,
        ucs4_to_unicode_inc,
    };
}

#endif
