/* SPDX-License-Identifier: MIT */
/*
 * Where the 2022 edition of the GB18030 mapping departs from the 2000 tables:
 * two-byte codes that leave the private use area for the character given
 * here.  The four-byte code that held that character in the 2000 tables takes
 * the private-use value that the two-byte code gave up, so every code and
 * every value still maps both ways.  The build knows the differences from
 * this list alone: tools/derive_gb18030_2022_tables.cpp turns it, with the
 * 2000 tables, into the tables of gb18030_2022_tables.h.
 *
 * 0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76 and 0xFE91 keep their private-use
 * values in the 2022 edition and are therefore not listed.
 */
#ifndef ENCODINGS_GB18030_2022_CHANGES_H
#define ENCODINGS_GB18030_2022_CHANGES_H

#include <stdint.h>

struct gb18030_edition_change {
    uint32_t two_byte_code;
    uint32_t code_point; /* the character the code holds from that edition on */
};

inline constexpr gb18030_edition_change gb18030_2022_changes[] = {
    /* 2005 edition */
    {0xA8BC, 0x1E3F},
    /* 2022 edition: vertical presentation forms */
    {0xA6D9, 0xFE10},
    {0xA6DA, 0xFE12},
    {0xA6DB, 0xFE11},
    {0xA6DC, 0xFE13},
    {0xA6DD, 0xFE14},
    {0xA6DE, 0xFE15},
    {0xA6DF, 0xFE16},
    {0xA6EC, 0xFE17},
    {0xA6ED, 0xFE18},
    {0xA6F3, 0xFE19},
    /* 2022 edition: CJK ideographs */
    {0xFE59, 0x9FB4},
    {0xFE61, 0x9FB5},
    {0xFE66, 0x9FB6},
    {0xFE67, 0x9FB7},
    {0xFE6D, 0x9FB8},
    {0xFE7E, 0x9FB9},
    {0xFE90, 0x9FBA},
    {0xFEA0, 0x9FBB},
};

#endif
