// SPDX-License-Identifier: MIT
/*
 * GB18030 -> UTF-8, the pair of the most used module: the engine's loop with
 * the encoding functions called directly so that they are inlined, and plain
 * runs made of the GB18030 kernels; the same loop for GB18030-2022, GBK and
 * GB2312 (pairs/gb18030_sources.h).
 *
 * One-byte characters are one UTF-8 byte each, written by the fixed-width
 * ASCII kernel; two-byte characters go through the variable-width kernel,
 * two or three bytes each, their values from the dense two-byte table.  Near
 * the end of the room, where the kernel's wide stores do not fit, characters
 * are written one at a time; four-byte characters of the BMP take their
 * values from the dense four-byte table.
 */
#include "pairs/gb18030_to_utf8.h"

#include <errno.h>
#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "encodings/encoding_common.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs.h"
#include "kernels/gb18030_utf8_mixed_scalar.h"
#include "kernels/unicode_writers.h"
#include "pairs/gb18030_sources.h"
#include "pairs/pair_loop_record.h"

namespace {

/* The character step's codec, with plain runs made of the kernels of one
 * level: the AVX2 and AVX-512 levels take blocks of 64 bytes of one-byte and two-byte
 * characters (gb18030_utf8_blocks_x86.h, gb18030_utf8_blocks_avx2.h), the
 * AVX-512 level writes runs of two-byte characters sixteen at a time
 * (gb18030_utf8_runs_avx512.h), the others eight values at a time. */
template <kernel_level Level, class Source>
struct Gb18030ToUtf8CodecOf : DirectCodec<Source::read_char, output_utf8_char, Source::inc_to_ucs4,
                                          ucs4_to_unicode_inc, ascii_hex_to_int> {
    using K = Gb18030Kernels<Level>;
    using Dense = typename Source::Tables;

    /*
     * Leading characters that are whole, well formed and mapped, read,
     * mapped and written with the encodings' own framing and lookup.  The
     * run stops in front of anything else (illegal, cut short, unmapped), in
     * front of the stop codes, and where the room ends, and the loop's step
     * takes over there.
     */
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        /* Bytes shown for the first character come from the state then. */
        const PlainRunIllegal illegal =
            st->saved_bytes_len == 0 ? stops.illegal : PlainRunIllegal::stop;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        /* Where blocks are tried again (AVX2 and AVX-512 levels). */
        Gb18030BlockRetry blocks(p);
        while (p != end && o != out_end) {
            if constexpr (K::utf8_blocks) {
                /* Blocks of any mix of one-byte and two-byte characters
                 * first; not in front of a four-byte form, where a block
                 * would stop at once.  Behind blocks that stopped early
                 * (text dense in four-byte forms) the input is left to the
                 * kernels below for a while (Gb18030BlockRetry). */
                if (blocks.due(p) && (size_t)(end - p) >= GB18030_BLOCK_READ &&
                    (*p < MSB || p[1] >= GB18030_TRAIL_MIN)) {
                    const size_t bytes = K::template convert_utf8_blocks<Dense>(
                        p, (size_t)(end - p), &o, out_end, stop);
                    p += bytes;
                    blocks.tried(p, end, bytes);
                    if (p == end || o == out_end) break;
                }
            }
            if (*p < MSB) {
                if (gb18030_same_byte_ascii_run<K>(&p, end, &o, out_end, stop) == 0) break;
                continue;
            }
            if (end - p >= 2 && p[1] >= GB18030_TRAIL_MIN) {
                /* Two-byte characters, the bulk of Chinese text. */
                if constexpr (K::utf8_groups) {
                    /* Worth a group from two two-byte characters on. */
                    if (end - p >= 4 && gb18030_is_two_byte(p[2], p[3])) {
                        const size_t bytes = K::template two_byte_run_utf8<Dense>(
                            p, (size_t)(end - p), &o, out_end, stop);
                        p += bytes;
                        if (bytes != 0) continue;
                    }
                }
                const size_t bytes = gb18030_two_byte_run_variable<Utf8BmpWriter, Dense>(
                    p, (size_t)(end - p), &o, out_end, stop);
                p += bytes;
                if (bytes != 0) continue;
            }
            if constexpr (Dense::holes) {
                /* GBK and GB2312: whatever their kernels do not take. */
                break;
            } else {
                /* Any other character, nearly always a four-byte form, and the
                 * mix of characters after it, where the runs above last a
                 * character or two. */
                if (gb18030_mixed_run_pays(p, (size_t)(end - p))) {
                    const size_t mixed =
                        gb18030_mixed_run_utf8<Dense>(p, (size_t)(end - p), &o, out_end, stop);
                    p += mixed;
                    if (mixed != 0) continue;
                }
                /* What the mixed run leaves (a character beyond the BMP among
                 * them): framed by the reader's rule and looked up as the
                 * edition's mapping does. */
                int32_t error = 0;
                const int32_t len = gb18030_frame(p, (size_t)(end - p), &error);
                if (error == EINVAL) break;
                uint32_t ucs4 = 0;
                const bool found = error == 0 && Source::lookup(p, len, &ucs4);
                const size_t room = (size_t)(out_end - o);
                if (!found) {
                    /* Illegal: under a policy the run handles, the character
                     * and, for a stray byte, the stray bytes behind it, as far
                     * as the room takes what the policy writes for them. */
                    const size_t taken =
                        take_illegal(st, illegal, p, (size_t)(end - p), (size_t)len, o, room);
                    if (taken == 0) break;
                    p += taken * (size_t)len;
                    o += taken * illegal_bytes(st, illegal, (size_t)len);
                    continue;
                }
                if (utf8_length(ucs4) > room) break;
                o += room >= Utf8BmpWriter::store_room && ucs4 <= 0xFFFF
                         ? Utf8BmpWriter::store_variable(o, ucs4)
                         : utf8_store(o, ucs4);
                p += len;
            }
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }

private:
    /* The UTF-8 bytes the illegal-input policy writes for an illegal
     * character of len bytes (under stop: none, and the run stops). */
    static size_t illegal_bytes(const generic_iconv_state *st, PlainRunIllegal illegal,
                                size_t len) {
        switch (illegal) {
        case PlainRunIllegal::replace: {
            size_t bytes = 0;
            const encoding_desc *to = st->to_enc;
            for (size_t i = 0; i < to->non_id_char_len / 4; ++i)
                bytes += utf8_length(to->non_id_char[i]);
            return bytes;
        }
        case PlainRunIllegal::hex: return 6 * len;
        case PlainRunIllegal::discard:
        case PlainRunIllegal::stop: break;
        }
        return 0;
    }

    /* Handles the illegal character of len bytes at p and, for a stray byte,
     * the stray bytes behind it, writing what the policy writes for each
     * into the room at o where all of it fits; returns the characters taken
     * (0: none, the step takes the character). */
    static size_t take_illegal(const generic_iconv_state *st, PlainRunIllegal illegal,
                               const unsigned char *p, size_t left, size_t len, unsigned char *o,
                               size_t room) {
        if (illegal == PlainRunIllegal::stop) return 0;
        size_t n = len == 1 ? K::stray_byte_run(p, left) : 1;
        const size_t per = illegal_bytes(st, illegal, len);
        if (per != 0 && n > room / per) n = room / per;
        if (illegal == PlainRunIllegal::replace) {
            /* The replacement's bytes once, then copied in whole groups. */
            unsigned char one[4 * sizeof(uint32_t) * 4];
            const encoding_desc *to = st->to_enc;
            if (per > sizeof one) return 0;
            size_t at = 0;
            for (size_t i = 0; i < to->non_id_char_len / 4; ++i)
                at += utf8_store(one + at, to->non_id_char[i]);
            fill_repeated(o, one, per, n);
        } else if (illegal == PlainRunIllegal::hex) {
            static const char digits[] = "0123456789ABCDEF";
            for (size_t k = 0; k < n * len; ++k) {
                unsigned char *e = o + 6 * k;
                for (int i = 0; i < 4; ++i) e[i] = (unsigned char)engine::ILLEGAL_HEX_PREFIX[i];
                e[4] = (unsigned char)digits[p[k] / 16];
                e[5] = (unsigned char)digits[p[k] % 16];
            }
        }
        return n;
    }
};

template <kernel_level L>
using Gb18030ToUtf8Codec = Gb18030ToUtf8CodecOf<L, Gb18030Source2000>;

}  // namespace

ICV_PAIR_LOOP(gb18030_to_utf8_loop, &gb18030_desc, &utf8_desc, Gb18030ToUtf8Codec, KERNEL_SSE2,
              KERNEL_AVX2, KERNEL_AVX512, KERNEL_NEON);

namespace {
template <kernel_level L>
using Gb18030_2022ToUtf8Codec = Gb18030ToUtf8CodecOf<L, Gb18030Source2022>;
}  // namespace

/* GB18030-2022: the same loop over the 2022 edition's tables. */
ICV_PAIR_LOOP(gb18030_2022_to_utf8_loop, &gb18030_2022_desc, &utf8_desc, Gb18030_2022ToUtf8Codec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512, KERNEL_NEON);

namespace {
template <kernel_level L>
using GbkToUtf8Codec = Gb18030ToUtf8CodecOf<L, GbkSource>;
template <kernel_level L>
using Gb2312ToUtf8Codec = Gb18030ToUtf8CodecOf<L, Gb2312Source>;
}  // namespace

/* GBK and GB2312: the same loop over their tables with holes, which takes
 * their one-byte and two-byte characters and leaves the rest to the step. */
ICV_PAIR_LOOP(gbk_to_utf8_loop, &gbk_desc, &utf8_desc, GbkToUtf8Codec, KERNEL_SSE2, KERNEL_AVX2,
              KERNEL_AVX512, KERNEL_NEON);
ICV_PAIR_LOOP(gb2312_to_utf8_loop, &gb2312_desc, &utf8_desc, Gb2312ToUtf8Codec, KERNEL_SSE2,
              KERNEL_AVX2, KERNEL_AVX512, KERNEL_NEON);
