/*
 * GB18030 -> UTF-8, the pair of the most used module: the engine's loop with
 * the encoding functions called directly so that they are inlined, and plain
 * runs made of the GB18030 kernels.
 *
 * One-byte characters are one UTF-8 byte each, written by the fixed-width
 * ASCII kernel; two-byte characters go through the variable-width kernel,
 * two or three bytes each, their values from the dense two-byte table.  Near
 * the end of the room, where the kernel's wide stores do not fit, characters
 * are written one at a time; four-byte characters of the BMP take their
 * values from the dense four-byte table.
 */
#include "pairs/gb18030_to_utf8.h"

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
#include "pairs/pair_loop_record.h"

namespace {

/* The character step's codec, with plain runs made of the kernels of one
 * level: the AVX2 and AVX-512 levels take blocks of 64 bytes of one-byte and two-byte
 * characters (gb18030_utf8_blocks_x86.h, gb18030_utf8_blocks_avx2.h), the
 * AVX-512 level writes runs of two-byte characters sixteen at a time
 * (gb18030_utf8_runs_avx512.h), the others eight values at a time. */
template <kernel_level Level>
struct Gb18030ToUtf8Codec : DirectCodec<read_gb18030_char, output_utf8_char, gb18030_inc_to_ucs4,
                                         ucs4_to_unicode_inc, ascii_hex_to_int> {
    using K = Gb18030Kernels<Level>;

    /*
     * Leading characters that are whole, well formed and mapped, read,
     * mapped and written with the encodings' own framing and lookup.  The
     * run stops in front of anything else (illegal, cut short, unmapped), in
     * front of the stop codes, and where the room ends, and the loop's step
     * takes over there.
     */
    static size_t convert_plain_run(generic_iconv_state *, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        /* Where blocks are tried again, and how far behind a try that took
         * little (AVX2 and AVX-512 levels). */
        const unsigned char *blocks_from = p;
        size_t blocks_skip = GB18030_BLOCK_BYTES;
        while (p != end && o != out_end) {
            if constexpr (K::utf8_blocks) {
                /* Blocks of any mix of one-byte and two-byte characters
                 * first; not in front of a four-byte form, where a block
                 * would stop at once.  Behind blocks that stopped early
                 * (text dense in four-byte forms) the input is left to the
                 * kernels below for a block's worth, twice that after the
                 * next such try, and so on up to 16 blocks' worth. */
                if (p >= blocks_from && (size_t)(end - p) >= GB18030_BLOCK_READ &&
                    (*p < MSB || p[1] >= GB18030_TRAIL_MIN)) {
                    const size_t bytes =
                        K::convert_utf8_blocks(p, (size_t)(end - p), &o, out_end, stop);
                    p += bytes;
                    if (bytes >= GB18030_BLOCK_BYTES / 2) {
                        blocks_skip = GB18030_BLOCK_BYTES;
                    } else {
                        blocks_from = (size_t)(end - p) > blocks_skip ? p + blocks_skip : end;
                        if (blocks_skip < 16 * GB18030_BLOCK_BYTES) blocks_skip *= 2;
                    }
                    if (p == end || o == out_end) break;
                }
            }
            if (*p < MSB) {
                const size_t room = (size_t)(out_end - o);
                const size_t max = (size_t)(end - p) < room ? (size_t)(end - p) : room;
                const size_t n = K::template ascii_run<Utf8AsciiWriter>(p, max, o, stop);
                if (n == 0) break;
                p += n;
                o += n;
                continue;
            }
            if (end - p >= 2 && p[1] >= GB18030_TRAIL_MIN) {
                /* Two-byte characters, the bulk of Chinese text. */
                if constexpr (K::utf8_groups) {
                    /* Worth a group from two two-byte characters on. */
                    if (end - p >= 4 && gb18030_is_two_byte(p[2], p[3])) {
                        const size_t bytes =
                            K::two_byte_run_utf8(p, (size_t)(end - p), &o, out_end, stop);
                        p += bytes;
                        if (bytes != 0) continue;
                    }
                }
                const size_t bytes = gb18030_two_byte_run_variable<Utf8BmpWriter>(
                    p, (size_t)(end - p), &o, out_end, stop);
                p += bytes;
                if (bytes != 0) continue;
            }
            /* Any other character, nearly always a four-byte form, and the
             * mix of characters after it, where the runs above last a
             * character or two. */
            if (gb18030_mixed_run_pays(p, (size_t)(end - p))) {
                const size_t mixed =
                    gb18030_mixed_run_utf8(p, (size_t)(end - p), &o, out_end, stop);
                p += mixed;
                if (mixed != 0) continue;
            }
            /* What the mixed run leaves: framed by the reader's rule; a
             * four-byte form is the linear index of its code, and the dense
             * table holds the BMP's (the rest have no value in the table
             * either). */
            int32_t error = 0;
            const int32_t len = gb18030_frame(p, (size_t)(end - p), &error);
            if (error != 0) break;
            uint32_t ucs4;
            if (len == 2) {
                ucs4 = gbk2_dense_tab[gbk_index_guess(p[0], p[1])];
            } else {
                const uint32_t k = gb4_linear_index(mb_to_inc(p, 4));
                if (k >= GBK4_UNICODE_TAB_LEN) break;
                ucs4 = gbk4_dense_tab[k];
            }
            const size_t room = (size_t)(out_end - o);
            if (utf8_length(ucs4) > room) break;
            o += room >= Utf8BmpWriter::store_room ? Utf8BmpWriter::store_variable(o, ucs4)
                                                   : utf8_store(o, ucs4);
            p += len;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

} // namespace

ICV_PAIR_LOOP(gb18030_to_utf8_loop, &gb18030_desc, &utf8_desc, Gb18030ToUtf8Codec, KERNEL_SSE2,
              KERNEL_AVX2, KERNEL_AVX512, KERNEL_NEON);
