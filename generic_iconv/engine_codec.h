/* SPDX-License-Identifier: MIT */
/*
 * How the engine's character loop reaches the encodings.
 *
 * The loop (conversion_loop.h) is one template over a "codec": a set of static
 * functions with the shapes of the descriptor slots.  SlotCodec calls through
 * the slots of whatever descriptors a state is bound to; a pair's codec, kept
 * with its module (pair_loop.h), calls one pair of encodings directly so that
 * the compiler can inline them (DirectCodec, direct_codec.h), and adds plain
 * runs (plain_runs.h).  The rules live only in the loop.
 */
#ifndef GENERIC_ICONV_ENGINE_CODEC_H
#define GENERIC_ICONV_ENGINE_CODEC_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/generic_iconv.h"

struct SlotCodec {
    /* Hand-built states may use composition, wide-character forms and a
     * direct inc_to_inc; a pair's codec is chosen only without them
     * (plain_runs_exact) and leaves those steps out. */
    static constexpr bool general = true;
    /* A pair's codec also has
     *   size_t convert_plain_run(st, in, left, out, &outleft, stops)
     * which converts a plain run at the input and returns the input bytes it
     * consumed. */
    static constexpr bool plain_runs = false;

    static int32_t read(generic_iconv_state *st, const unsigned char *in, size_t left,
                        uint32_t *inc) {
        return st->from_wchar ? st->from_enc->read_wchar(st, in, left, inc)
                              : st->from_enc->read_char(st, in, left, inc);
    }
    static int32_t output(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
        return st->to_wchar ? st->to_enc->output_wchar(st, inc, out, left)
                            : st->to_enc->output_char(st, inc, out, left);
    }
    static int32_t inc_to_ucs4(generic_iconv_state *st, uint32_t *ucs4, size_t *len, uint32_t inc) {
        return st->from_enc->inc_to_ucs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(generic_iconv_state *st, uint32_t *inc, const uint32_t *ucs4,
                               size_t len) {
        return st->to_enc->ucs4_to_inc(inc, ucs4, len);
    }
    static int32_t hex_to_int(generic_iconv_state *st, uint32_t inc) {
        return st->from_enc->hex_to_int(inc);
    }
    static void source_save(generic_iconv_state *st) {
        if (st->from_enc->save_udata) st->from_enc->save_udata(st->from_enc_udata);
    }
    static void source_restore(generic_iconv_state *st) {
        if (st->from_enc->restore_udata) st->from_enc->restore_udata(st->from_enc_udata);
    }
    static void target_save(generic_iconv_state *st) {
        if (st->to_enc->save_udata) st->to_enc->save_udata(st->to_enc_udata);
    }
    static void target_restore(generic_iconv_state *st) {
        if (st->to_enc->restore_udata) st->to_enc->restore_udata(st->to_enc_udata);
    }
};

#endif
