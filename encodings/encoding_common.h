/* SPDX-License-Identifier: MIT */
/*
 * Internal-code packing shared by the multibyte encodings, the ASCII
 * hexadecimal digit rule that every descriptor's hex_to_int uses, and the
 * constant texts of the GB18030 and UCS-4 descriptors.
 */
#ifndef ENCODINGS_ENCODING_COMMON_H
#define ENCODINGS_ENCODING_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "generic_iconv/consistency_check.h"

#define ICV_ENCODING_COMMON_PATH "../encodings/encoding_common"

/* Packs 1 to 4 bytes big-endian, first byte most significant. */
inline uint32_t mb_to_inc(const unsigned char *mb, size_t len) {
    ICV_CHECK(ICV_ENCODING_COMMON_PATH, len <= 4);
    /* Spelled out per length: this runs for every character read. */
    switch (len) {
    case 1: return mb[0];
    case 2: return (uint32_t)mb[0] << 8 | mb[1];
    case 3: return (uint32_t)mb[0] << 16 | (uint32_t)mb[1] << 8 | mb[2];
    case 4: return (uint32_t)mb[0] << 24 | (uint32_t)mb[1] << 16 | (uint32_t)mb[2] << 8 | mb[3];
    default: return 0;
    }
}

/* n copies of the len bytes at one, from out on: written once, then the
 * copies made so far copied behind themselves, so that long runs cost what
 * memcpy costs. */
inline void fill_repeated(unsigned char *out, const unsigned char *one, size_t len, size_t n) {
    const size_t total = len * n;
    if (total == 0) return;
    memcpy(out, one, len);
    for (size_t filled = len; filled < total;) {
        const size_t more = filled < total - filled ? filled : total - filled;
        memcpy(out + filled, out, more);
        filled += more;
    }
}

/* Unpacks an internal code into its bytes, most significant first, dropping
 * leading zero bytes but keeping at least one.  Returns the byte count. */
inline size_t inc_to_mb(uint32_t inc, unsigned char mb[4]) {
    size_t len = (inc >> 24) ? 4 : (inc >> 16) ? 3 : (inc >> 8) ? 2 : 1;
    for (size_t i = 0; i < len; ++i) mb[i] = (unsigned char)(inc >> (8 * (len - 1 - i)));
    return len;
}

/* 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", -1 for every other value,
 * compared on the whole 32-bit code. */
inline int32_t ascii_hex_to_int(uint32_t inc) {
    if (inc >= 0x30 && inc <= 0x39) return (int32_t)(inc - 0x30);
    if (inc >= 0x41 && inc <= 0x46) return (int32_t)(inc - 0x37);
    if (inc >= 0x61 && inc <= 0x66) return (int32_t)(inc - 0x57);
    return -1;
}

/* The replacement character "?" and the escape prefixes, as UCS-4 values,
 * of the GB18030 and UCS-4 descriptors.  (The Unicode forms replace with
 * U+FFFD: unicode_common.h.) */
constexpr uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                             /* "?" */
constexpr uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};  /* "NI--" */
constexpr uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D}; /* "IL--" */

#endif
