/* SPDX-License-Identifier: MIT */
/*
 * The GB18030 encoding: byte reader and writer, the lookups in the mapping
 * tables, and the descriptor gb18030_desc.
 *
 * The per-character functions are defined inline here so that a conversion
 * loop specialised for this encoding can inline them; the descriptor holds
 * their addresses for every other caller.
 */
#ifndef ENCODINGS_GB18030_H
#define ENCODINGS_GB18030_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "encodings/gb18030_four_byte.h"
#include "encodings/gb18030_layout.h"
#include "encodings/gb18030_tables.h"
#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_GB18030_PATH "../encodings/GB18030"

/* Bytes below MSB are one-byte (ASCII) characters. */
#define MSB 0x80

extern "C" const encoding_desc gb18030_desc;

/* Binary search for key in a table of n records: its index, or -1. */
inline int32_t mapping_search(const mapping_record *tab, int32_t n, uint32_t key) {
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (key < tab[mid].key)
            hi = mid - 1;
        else if (key > tab[mid].key)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

/* The forward tables and the inverse table are gapless in key order, so a
 * key's index can be computed; the guess is checked against the record and the
 * search decides whenever it misses, so the result is always the search's. */
inline int32_t mapping_find(const mapping_record *tab, int32_t n, uint32_t key, uint32_t guess) {
    if (__builtin_expect(guess < (uint32_t)n && tab[guess].key == key, 1)) return (int32_t)guess;
    return mapping_search(tab, n, key);
}

/* Index of a two-byte code in gbk_unicode_tab: GB18030_TRAILS trail bytes
 * per lead byte, GB18030_TRAIL_GAP skipped (gb18030_layout.h). */
constexpr uint32_t gbk_index_guess(unsigned char lead, unsigned char trail) {
    return (uint32_t)(lead - GB18030_LEAD_MIN) * GB18030_TRAILS +
           (uint32_t)(trail - GB18030_TRAIL_MIN) - (trail > GB18030_TRAIL_GAP ? 1u : 0u);
}

/* Index of a code point in unicode_gbk_tab: U+0080 up, surrogates skipped. */
inline uint32_t unicode_index_guess(uint32_t u) { return u < 0xD800 ? u - 0x80 : u - 0x80 - 0x800; }

/* The two-byte code lead trail in gbk_unicode_tab; 1 and its code point when
 * found, 0 otherwise. */
inline int32_t gbk2_to_ucs4(unsigned char lead, unsigned char trail, uint32_t *ucs4) {
    int32_t idx = mapping_find(gbk_unicode_tab, GBK_UNICODE_TAB_LEN, (uint32_t)lead << 8 | trail,
                               gbk_index_guess(lead, trail));
    if (idx < 0) return 0;
    *ucs4 = gbk_unicode_tab[idx].value;
    return 1;
}

/* The four-byte code (as internal code) in gbk4_unicode_tab; likewise. */
inline int32_t gbk4_to_ucs4(uint32_t code, uint32_t *ucs4) {
    int32_t idx =
        mapping_find(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, code, gb4_linear_index(code));
    if (idx < 0) return 0;
    *ucs4 = gbk4_unicode_tab[idx].value;
    return 1;
}

/* GB18030 bytes (1, 2 or 4) -> code point; returns 1 when found, 0 otherwise. */
inline int32_t gb18030_to_ucs4(const unsigned char *mb, size_t len, uint32_t *ucs4) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
    ICV_CHECK(ICV_GB18030_PATH, mb && (len == 1 && *mb < MSB) || len == 2 || len == 4);
#pragma GCC diagnostic pop
    if (len == 1) {
        *ucs4 = mb[0];
        return 1;
    }
    if (len == 2) return gbk2_to_ucs4(mb[0], mb[1], ucs4);
    return gbk4_to_ucs4(mb_to_inc(mb, 4), ucs4);
}

/* Code point -> GB18030 bytes in mb; returns their count, 0 when unmapped. */
inline size_t ucs4_to_gb18030(uint32_t u, unsigned char *mb) {
    ICV_CHECK(ICV_GB18030_PATH, mb);
    if (u < MSB) {
        mb[0] = (unsigned char)u;
        return 1;
    }
    int32_t idx = mapping_find(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, u, unicode_index_guess(u));
    if (idx < 0) return 0;
    uint32_t code = unicode_gbk_tab[idx].value;
    if (code & 0xFFFF0000u) {
        mb[0] = (unsigned char)(code >> 24);
        mb[1] = (unsigned char)(code >> 16);
        mb[2] = (unsigned char)(code >> 8);
        mb[3] = (unsigned char)code;
        return 4;
    }
    mb[0] = (unsigned char)(code / 256);
    mb[1] = (unsigned char)(code % 256);
    return 2;
}

/* Slot inc_to_ucs4.  The common forms are looked up straight from the code;
 * the others (one byte of 0x80 or more, three bytes), which no GB18030 reader
 * produces, go through gb18030_to_ucs4, whose consistency check stops them. */
inline int32_t gb18030_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    uint32_t u;
    int32_t found;
    if (inc < MSB) {
        u = inc;
        found = 1;
    } else if ((inc >> 8) != 0 && (inc >> 16) == 0) {
        found = gbk2_to_ucs4((unsigned char)(inc >> 8), (unsigned char)inc, &u);
    } else if ((inc >> 24) != 0) {
        found = gbk4_to_ucs4(inc, &u);
    } else {
        unsigned char mb[4];
        size_t len = inc_to_mb(inc, mb);
        found = gb18030_to_ucs4(mb, len, &u);
    }
    if (!found) return 0;
    ucs4[0] = u;
    *ucs4_len = 4;
    return 4;
}

/* Slot ucs4_to_inc; the length is not used (one value is read). */
inline int32_t ucs4_to_gb18030_inc(uint32_t *inc, const uint32_t *ucs4, size_t /*ucs4_len*/) {
    unsigned char mb[4];
    size_t len = ucs4_to_gb18030(ucs4[0], mb);
    if (len == 0) return 0;
    inc[0] = mb_to_inc(mb, len);
    return 4;
}

constexpr bool gb18030_is_lead(unsigned char b) {
    return b >= GB18030_LEAD_MIN && b <= GB18030_LEAD_MAX;
}
constexpr bool gb18030_is_digit(unsigned char b) {
    return b >= GB18030_DIGIT_MIN && b < GB18030_DIGIT_MIN + GB18030_DIGITS;
}
constexpr bool gb18030_is_trail(unsigned char b) {
    return b >= GB18030_TRAIL_MIN && b <= GB18030_TRAIL_MAX && b != GB18030_TRAIL_GAP;
}

/*
 * Frames the character at inbuf (inbytesleft >= 1) without looking past
 * inbytesleft bytes.  Returns its length, 1, 2 or 4, with *error 0; for an
 * illegal sequence the bytes examined, including the one that broke it, with
 * *error EILSEQ; when the input ends inside a character 0 with *error EINVAL.
 */
inline int32_t gb18030_frame(const unsigned char *inbuf, size_t inbytesleft, int32_t *error) {
    if (inbuf[0] < MSB) return 1;
    if (!gb18030_is_lead(inbuf[0])) {
        *error = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) goto incomplete;
    if (gb18030_is_trail(inbuf[1])) return 2;
    if (!gb18030_is_digit(inbuf[1])) {
        *error = EILSEQ;
        return 2;
    }
    if (inbytesleft < 3) goto incomplete;
    if (!gb18030_is_lead(inbuf[2])) {
        *error = EILSEQ;
        return 3;
    }
    if (inbytesleft < 4) goto incomplete;
    if (!gb18030_is_digit(inbuf[3])) {
        *error = EILSEQ;
        return 4;
    }
    return 4;
incomplete:
    *error = EINVAL;
    return 0;
}

/*
 * Slot read_char: frames one character of 1, 2 or 4 bytes.  An illegal
 * sequence returns the bytes examined, including the one that broke it; the
 * input ending inside a character returns 0 with EINVAL so that the same bytes
 * can be presented again with more input.  Never reads past inbytesleft.
 */
inline int32_t read_gb18030_char(generic_iconv_state *st, const unsigned char *inbuf,
                                 size_t inbytesleft, uint32_t *inc) {
    ICV_CHECK(ICV_GB18030_PATH, st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    int32_t error = 0;
    int32_t ret_len = gb18030_frame(inbuf, inbytesleft, &error);
    if (error != 0) {
        st->_errno = error;
        return ret_len;
    }
    ICV_CHECK(ICV_GB18030_PATH, ret_len);
    *inc = mb_to_inc(inbuf, (size_t)ret_len);
    return ret_len;
}

/* Slot output_char: writes the unpacked bytes of the code, unchecked. */
inline int32_t output_gb18030_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                                   size_t outbytesleft) {
    unsigned char mb[4];
    size_t len = inc_to_mb(inc, mb);
    if (outbytesleft < len) {
        st->_errno = E2BIG;
        return 0;
    }
    for (size_t i = 0; i < len; ++i) outbuf[i] = mb[i];
    return (int32_t)len;
}

/* Slots read_wchar and output_wchar: the dense wide-character stream. */
int32_t read_gb18030_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                           uint32_t *inc);
int32_t output_gb18030_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                             size_t outbytesleft);

/*
 * The descriptor of an edition of GB18030 with its mapping: the byte forms,
 * and so the readers, the writers and the dense wide characters that number
 * them, are the same in every edition.  No private data, no shift state.
 */
constexpr encoding_desc gb18030_edition_desc(int32_t (*inc_to_ucs4)(uint32_t *, size_t *, uint32_t),
                                             int32_t (*ucs4_to_inc)(uint32_t *, const uint32_t *,
                                                                    size_t)) {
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
        read_gb18030_char,
        read_gb18030_wchar,
        output_gb18030_char,
        output_gb18030_wchar,
        nullptr, /* output_reset */
        inc_to_ucs4,
        ucs4_to_inc,
    };
}

#endif
