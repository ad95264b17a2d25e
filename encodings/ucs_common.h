/* SPDX-License-Identifier: MIT */
/*
 * The UCS identity mappings: for a UCS encoding the internal code is the code
 * point itself.
 */
#ifndef ENCODINGS_UCS_COMMON_H
#define ENCODINGS_UCS_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/consistency_check.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_UCS_COMMON_PATH "../encodings/ucs_common"

/* Every code but 0xFFFFFFFF (no character) is its own UCS-4 value. */
inline int32_t dummy_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc == ICV_INC_NO_CHAR) return -1;
    ucs4[0] = inc;
    *ucs4_len = 4;
    return 4;
}

/* Accepts every UCS-4 value, so a UCS-4 target never converts non-identically.
 * The engine hands over exactly one value per call. */
inline int32_t dummy_ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_CHECK(ICV_UCS_COMMON_PATH, ucs4_len == sizeof(unsigned));
    inc[0] = ucs4[0];
    return 4;
}

#endif
