/*
 * The GB18030-2022 descriptor.  Everything but the mapping is GB18030's; the
 * mapping functions are inline in GB18030-2022.h.
 */
#include "encodings/GB18030-2022.h"

namespace {
const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                            // "?"
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D}; // "NI--"
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D}; // "IL--"
} // namespace

extern "C" ICV_EXPORT const encoding_desc gb18030_2022_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof GENERIC_UCS4_NON_ID_CHARS,
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    ascii_hex_to_int,
    nullptr, /* init_udata: no private data */
    nullptr, /* save_udata */
    nullptr, /* restore_udata */
    read_gb18030_char,
    read_gb18030_wchar,   /* the dense wide characters number byte forms, */
    output_gb18030_char,
    output_gb18030_wchar, /* whichever edition maps them */
    nullptr, /* output_reset: no shift state */
    gb18030_2022_inc_to_ucs4,
    ucs4_to_gb18030_2022_inc,
};
