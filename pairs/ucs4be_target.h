/*
 * UCS-4BE as the fixed-width plain run from GB18030 sees it
 * (gb18030_fixed_width_run.h): its writer, and that it decides its byte
 * order on every character it writes.  Shared by the loops of both editions.
 */
#ifndef PAIRS_UCS4BE_TARGET_H
#define PAIRS_UCS4BE_TARGET_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/UCS-4.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "kernels/unicode_writers.h"

struct Ucs4beTarget {
    using Writer = Ucs4beWriter;
    static bool may_write(const generic_iconv_state *) { return true; }
    static void wrote(generic_iconv_state *st) {
        ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
    }
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        return dummy_ucs4_to_inc(inc, ucs4, len);
    }
};

#endif
