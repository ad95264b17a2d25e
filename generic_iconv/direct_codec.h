/* SPDX-License-Identifier: MIT */
/*
 * The codec glue of a pair's loop (engine_codec.h): a pair's codec calls the
 * functions of its two descriptors directly, given here as template
 * arguments, so that the compiler inlines them into the loop as it inlines
 * any direct call.  A pair's codec derives from DirectCodec and adds only its
 * convert_plain_run.
 *
 * Saving and restoring do nothing here, for encodings that keep no private
 * data that the loop checkpoints; a pair's codec whose target keeps some
 * defines target_save and target_restore itself.
 */
#ifndef GENERIC_ICONV_DIRECT_CODEC_H
#define GENERIC_ICONV_DIRECT_CODEC_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

template <decltype(encoding_desc::read_char) Read, decltype(encoding_desc::output_char) Output,
          decltype(encoding_desc::inc_to_ucs4) IncToUcs4,
          decltype(encoding_desc::ucs4_to_inc) Ucs4ToInc,
          decltype(encoding_desc::hex_to_int) HexToInt>
struct DirectCodec {
    static constexpr bool general = false;
    static constexpr bool plain_runs = true;

    static int32_t read(generic_iconv_state *st, const unsigned char *in, size_t left,
                        uint32_t *inc) {
        return Read(st, in, left, inc);
    }
    static int32_t output(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
        return Output(st, inc, out, left);
    }
    static int32_t inc_to_ucs4(generic_iconv_state *, uint32_t *ucs4, size_t *len, uint32_t inc) {
        return IncToUcs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(generic_iconv_state *, uint32_t *inc, const uint32_t *ucs4,
                               size_t len) {
        return Ucs4ToInc(inc, ucs4, len);
    }
    static int32_t hex_to_int(generic_iconv_state *, uint32_t inc) { return HexToInt(inc); }
    static void source_save(generic_iconv_state *) {}
    static void source_restore(generic_iconv_state *) {}
    static void target_save(generic_iconv_state *) {}
    static void target_restore(generic_iconv_state *) {}
};

#endif
