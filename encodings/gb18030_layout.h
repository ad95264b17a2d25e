/* SPDX-License-Identifier: MIT */
/*
 * The byte ranges of GB18030's multibyte forms, named once for the encoding
 * and for the kernels that check and index many characters at a time.
 *
 *   two-byte code   lead trail               lead 0x81-0xFE, trail 0x40-0xFE
 *                                            but 0x7F
 *   four-byte code  lead digit lead digit    digit 0x30-0x39
 *
 * The two-byte codes are numbered in order, GB18030_TRAILS per lead
 * (gbk_index_guess in GB18030.h), and so are the four-byte codes
 * (gb4_linear_index in gb18030_four_byte.h).
 */
#ifndef ENCODINGS_GB18030_LAYOUT_H
#define ENCODINGS_GB18030_LAYOUT_H

inline constexpr unsigned GB18030_LEAD_MIN = 0x81;
inline constexpr unsigned GB18030_LEAD_MAX = 0xFE;
inline constexpr unsigned GB18030_LEADS = GB18030_LEAD_MAX - GB18030_LEAD_MIN + 1; /* 126 */

inline constexpr unsigned GB18030_TRAIL_MIN = 0x40;
inline constexpr unsigned GB18030_TRAIL_MAX = 0xFE;
/* The one byte inside the trail range that is no trail byte; the trails
 * above it are numbered from it. */
inline constexpr unsigned GB18030_TRAIL_GAP = 0x7F;
/* Values from the first to the last trail byte, and trail bytes: 191 and 190. */
inline constexpr unsigned GB18030_TRAIL_SPAN = GB18030_TRAIL_MAX - GB18030_TRAIL_MIN + 1;
inline constexpr unsigned GB18030_TRAILS = GB18030_TRAIL_SPAN - 1;

inline constexpr unsigned GB18030_DIGIT_MIN = 0x30;
inline constexpr unsigned GB18030_DIGITS = 10;

/* The index of the two-byte code lead trail is
 *   lead * GB18030_TRAILS + trail - (trail > GB18030_TRAIL_GAP) - GB18030_TWO_BYTE_INDEX_BASE,
 * the sum in which kernels compute many indexes at once (it fits 16 bits). */
inline constexpr unsigned GB18030_TWO_BYTE_INDEX_BASE =
    GB18030_LEAD_MIN * GB18030_TRAILS + GB18030_TRAIL_MIN;

#endif
