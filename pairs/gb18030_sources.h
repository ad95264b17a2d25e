/* SPDX-License-Identifier: MIT */
/*
 * The two GB18030 editions as sources of a pair loop's plain runs: the byte
 * forms, the reader and the kernels are the same in both, so an edition is
 * its descriptor, its mapping slot and its dense tables (gb18030_dense_tab.h,
 * gb18030_2022_dense_tab.h), which the kernels take as their template
 * argument.  The loops from GB18030 are templates over a source, so that the
 * 2022 edition's loops are the 2000 edition's over the 2022 tables, the
 * supplementary range taken in the lookup.
 *
 * A source S has
 *
 *   S::Tables             its dense tables, for the kernels
 *   S::desc, S::inc_to_ucs4
 *   S::lookup(p, len, &u) the code point of the well-formed two-byte or
 *                         four-byte character at p, as S::inc_to_ucs4 gives
 *                         it; false where it has none
 */
#ifndef PAIRS_GB18030_SOURCES_H
#define PAIRS_GB18030_SOURCES_H

#include <stdint.h>
#include <string.h>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/gb18030_2022_dense_tab.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"

template <class Dense, const encoding_desc *Desc, decltype(encoding_desc::inc_to_ucs4) IncToUcs4>
struct Gb18030Source {
    using Tables = Dense;
    static constexpr const encoding_desc *desc = Desc;
    static constexpr auto inc_to_ucs4 = IncToUcs4;

    static bool lookup(const unsigned char *p, int32_t len, uint32_t *ucs4) {
        if (len == 2) {
            *ucs4 = Dense::two_byte[gbk_index_guess(p[0], p[1])];
            return true;
        }
        uint32_t code;
        memcpy(&code, p, 4);
        code = __builtin_bswap32(code);
        if constexpr (!Dense::supplementary) return gbk4_to_ucs4(code, ucs4) != 0;
        const uint32_t k = gb4_linear_index(code);
        if (k < GBK4_UNICODE_TAB_LEN) {
            *ucs4 = Dense::four_byte[k];
            return true;
        }
        return gb18030_supplementary_to_ucs4(code, ucs4) != 0;
    }
};

using Gb18030Source2000 = Gb18030Source<Gb18030Dense2000, &gb18030_desc, gb18030_inc_to_ucs4>;
using Gb18030Source2022 =
    Gb18030Source<Gb18030Dense2022, &gb18030_2022_desc, gb18030_2022_inc_to_ucs4>;

#endif
