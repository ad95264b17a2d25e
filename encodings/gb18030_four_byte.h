/*
 * The GB18030 four-byte codes b1 b2 b3 b4 (b1, b3 in 0x81-0xFE; b2, b4 digits
 * 0x30-0x39) counted in order from 0x81308130: the linear index of a code and
 * the code of an index.  The tables and the supplementary range are laid out
 * in this order.
 */
#ifndef ENCODINGS_GB18030_FOUR_BYTE_H
#define ENCODINGS_GB18030_FOUR_BYTE_H

#include <stdint.h>

/* Linear index of a four-byte code, given as its internal code. */
inline uint32_t gb4_linear_index(uint32_t code) {
    return ((code >> 24) - 0x81) * 12600u + (((code >> 16) & 0xFF) - 0x30) * 1260u +
           (((code >> 8) & 0xFF) - 0x81) * 10u + ((code & 0xFF) - 0x30);
}

/* The four-byte code, as an internal code, of linear index k (below 1587600). */
inline uint32_t gb4_code_of_linear_index(uint32_t k) {
    uint32_t b4 = 0x30 + k % 10;
    k /= 10;
    uint32_t b3 = 0x81 + k % 126;
    k /= 126;
    uint32_t b2 = 0x30 + k % 10;
    uint32_t b1 = 0x81 + k / 10;
    return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

#endif
