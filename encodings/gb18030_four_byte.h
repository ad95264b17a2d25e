/* SPDX-License-Identifier: MIT */
/*
 * The GB18030 four-byte codes b1 b2 b3 b4 (b1, b3 in 0x81-0xFE; b2, b4 digits
 * 0x30-0x39) counted in order from 0x81308130: the linear index of a code and
 * the code of an index.  The tables and the supplementary range are laid out
 * in this order.
 */
#ifndef ENCODINGS_GB18030_FOUR_BYTE_H
#define ENCODINGS_GB18030_FOUR_BYTE_H

#include <stdint.h>

#include "encodings/gb18030_layout.h"

/* Linear index of a four-byte code, given as its internal code. */
constexpr uint32_t gb4_linear_index(uint32_t code) {
    constexpr uint32_t per_third = GB18030_DIGITS;
    constexpr uint32_t per_second = GB18030_LEADS * per_third;
    constexpr uint32_t per_first = GB18030_DIGITS * per_second;
    return ((code >> 24) - GB18030_LEAD_MIN) * per_first +
           (((code >> 16) & 0xFF) - GB18030_DIGIT_MIN) * per_second +
           (((code >> 8) & 0xFF) - GB18030_LEAD_MIN) * per_third +
           ((code & 0xFF) - GB18030_DIGIT_MIN);
}

/* The four-byte code, as an internal code, of linear index k (below 1587600). */
constexpr uint32_t gb4_code_of_linear_index(uint32_t k) {
    uint32_t b4 = GB18030_DIGIT_MIN + k % GB18030_DIGITS;
    k /= GB18030_DIGITS;
    uint32_t b3 = GB18030_LEAD_MIN + k % GB18030_LEADS;
    k /= GB18030_LEADS;
    uint32_t b2 = GB18030_DIGIT_MIN + k % GB18030_DIGITS;
    uint32_t b1 = GB18030_LEAD_MIN + k / GB18030_DIGITS;
    return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

#endif
