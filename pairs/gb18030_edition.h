/*
 * An edition of GB18030 as the pair loops from GB18030 take it: the byte
 * forms, the reader and the kernels are the same in every edition, so an
 * edition is its descriptor, its mapping slot and its dense tables
 * (gb18030_dense_tab.h), and the lookups of one character either way built
 * from them.  The loops are templates over an edition, so that the 2022 edition's
 * loops are the 2000 edition's with the 2022 tables, the supplementary range
 * taken in the lookup.
 */
#ifndef PAIRS_GB18030_EDITION_H
#define PAIRS_GB18030_EDITION_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/gb18030_2022_dense_tab.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"

template <class Dense, const encoding_desc *Desc, decltype(encoding_desc::inc_to_ucs4) IncToUcs4,
          decltype(encoding_desc::ucs4_to_inc) Ucs4ToInc>
struct Gb18030Edition {
    using Tables = Dense;
    static constexpr const encoding_desc *desc = Desc;
    static constexpr auto inc_to_ucs4 = IncToUcs4;
    static constexpr auto ucs4_to_inc = Ucs4ToInc;

    /* The code point of the well-formed two-byte or four-byte character at
     * p, as inc_to_ucs4 gives it; false when it has none. */
    static bool lookup(const unsigned char *p, int32_t len, uint32_t *ucs4) {
        if (len == 2) {
            *ucs4 = Dense::two_byte[gbk_index_guess(p[0], p[1])];
            return true;
        }
        uint32_t code;
        memcpy(&code, p, 4);
        code = __builtin_bswap32(code);
        const uint32_t k = gb4_linear_index(code);
        if (k < GBK4_UNICODE_TAB_LEN) {
            *ucs4 = Dense::four_byte[k];
            return true;
        }
        if constexpr (Dense::supplementary) return gb18030_supplementary_to_ucs4(code, ucs4) != 0;
        return false;
    }

    /* The bytes of code point u (not ASCII) at mb, as ucs4_to_inc gives
     * them: their count, or 0 when u has no code. */
    static size_t store(uint32_t u, unsigned char *mb) {
        if (u < UCS_GB18030_DENSE_TAB_LEN) {
            if (const uint32_t two = Dense::two_byte_code[u]; two != 0) {
                mb[0] = (unsigned char)(two >> 8);
                mb[1] = (unsigned char)two;
                return 2;
            }
            const uint32_t index = Dense::inverse[u];
            return index == GB18030_INDEX_NONE ? 0 : gb18030_store_index(index, mb);
        }
        if constexpr (Dense::supplementary) {
            if (u > GB18030_SUPPLEMENTARY_LAST_UCS4) return 0;
            const uint32_t code = ucs4_to_gb18030_supplementary(u);
            mb[0] = (unsigned char)(code >> 24);
            mb[1] = (unsigned char)(code >> 16);
            mb[2] = (unsigned char)(code >> 8);
            mb[3] = (unsigned char)code;
            return 4;
        }
        return 0;
    }
};

using Gb18030Edition2000 = Gb18030Edition<Gb18030Dense2000, &gb18030_desc, gb18030_inc_to_ucs4,
                                          ucs4_to_gb18030_inc>;
using Gb18030Edition2022 = Gb18030Edition<Gb18030Dense2022, &gb18030_2022_desc,
                                          gb18030_2022_inc_to_ucs4, ucs4_to_gb18030_2022_inc>;

#endif
