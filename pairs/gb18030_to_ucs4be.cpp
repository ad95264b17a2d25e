// SPDX-License-Identifier: MIT
/*
 * GB18030 -> UCS-4BE, the pair of this module: the engine's loop with the
 * encoding functions called directly so that they are inlined, and plain runs
 * made of the GB18030 kernels.
 */
#include "pairs/gb18030_to_ucs4be.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/unicode_writers.h"
#include "pairs/gb18030_fixed_width_run.h"
#include "pairs/pair_loop_record.h"

namespace {

/* What the plain run needs to know of UCS-4BE: its writer, and that it
 * decides its byte order on every character it writes. */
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

/* The character step's codec, with plain runs made of the kernels of one
 * level (gb18030_fixed_width_run.h). */
template <kernel_level Level>
struct Gb18030ToUcs4beCodec : DirectCodec<read_gb18030_char, output_ucs4_char, gb18030_inc_to_ucs4,
                                          dummy_ucs4_to_inc, ascii_hex_to_int> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        return Gb18030FixedWidthRun<Ucs4beTarget, Level>::convert(st, in, left, out, outleft,
                                                                  stops);
    }
};

}  // namespace

ICV_PAIR_LOOP(gb18030_to_ucs4be_loop, &gb18030_desc, &ucs4be_desc, Gb18030ToUcs4beCodec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
