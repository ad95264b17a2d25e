// SPDX-License-Identifier: MIT
/*
 * The pair loops from GBK and GB2312 to both GB18030 editions, composed of
 * three parts:
 *
 *   the source (pairs/gb18030_sources.h): its slots and its dense table with
 *     holes (encodings/gbk_gb2312_dense_tab.h);
 *   the GB18030 kernels, which read both code sets, since their two-byte
 *     codes have GB18030's form: on x86, blocks of characters whose codes
 *     are the same in the edition, copied (gb18030_copy_blocks_x86.h); the
 *     level's runs of one-byte characters and the runs of two-byte
 *     characters over the source's table, which stop at a hole;
 *   the edition's store (pairs/gb18030_editions.h) as the writer of BMP code
 *     points, which has a code for every one of them.
 *
 * The plain run converts the leading one-byte and two-byte characters that
 * are whole, well formed and mapped; it stops in front of anything else
 * (illegal, cut short, a code the set lacks, GBK's one-byte 0x80), in front
 * of the stop codes, and where the room ends, and the loop's step takes over
 * there.
 */
#include "pairs/gbk_gb2312_loops.h"

#include <stddef.h>
#include <stdint.h>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/encoding_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_block_size.h"
#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs.h"
#include "kernels/unicode_writers.h"
#include "pairs/gb18030_editions.h"
#include "pairs/gb18030_sources.h"
#include "pairs/pair_loop_record.h"

namespace {

/* An edition's code of a BMP code point as a variable-width writer of
 * kernels/unicode_writers.h: two or four bytes, never none, since the
 * editions give every code point of the BMP outside the surrogates a code. */
template <class Edition>
struct EditionWriter {
    static constexpr size_t store_room = 4;
    static __attribute__((always_inline)) size_t store_variable(unsigned char *out, uint32_t u) {
        return Edition::store(u, out);
    }
};

/* Whether the two-byte code lead trail is a character of the source that the
 * edition writes as the same two bytes: the copy blocks' test. */
template <class Source, class Edition>
struct SameCode {
    static __attribute__((always_inline)) bool same(unsigned char lead, unsigned char trail) {
        const uint32_t u = Source::Tables::two_byte[gbk_index_guess(lead, trail)];
        return u != 0 && Edition::codes().code[u] == ((uint32_t)lead << 8 | trail);
    }
};

template <kernel_level Level, class Source, class Edition>
struct TwoByteCodeSetToGb18030Codec
    : DirectCodec<Source::read_char, output_gb18030_char, Source::inc_to_ucs4, Edition::ucs4_to_inc,
                  ascii_hex_to_int> {
    using K = Gb18030Kernels<Level>;

    static size_t convert_plain_run(generic_iconv_state *, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        Gb18030BlockRetry blocks(p);
        while (p != end && o != out_end) {
            if constexpr (K::blocks) {
                /* Blocks of one-byte and two-byte characters whose codes are
                 * the same in both, copied. */
                if (blocks.due(p) && (size_t)(end - p) >= GB18030_BLOCK_READ) {
                    const size_t bytes = K::template copy_blocks<SameCode<Source, Edition>>(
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
            const size_t bytes =
                gb18030_two_byte_run_variable<EditionWriter<Edition>, typename Source::Tables>(
                    p, (size_t)(end - p), &o, out_end, stop);
            if (bytes == 0) break;
            p += bytes;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

#define ICV_GBK_GB2312_CODECS(X)                                                   \
    X(gbk_to_gb18030_loop, GbkSource, Gb18030Edition2000, &gb18030_desc)           \
    X(gbk_to_gb18030_2022_loop, GbkSource, Gb18030Edition2022, &gb18030_2022_desc) \
    X(gb2312_to_gb18030_loop, Gb2312Source, Gb18030Edition2000, &gb18030_desc)     \
    X(gb2312_to_gb18030_2022_loop, Gb2312Source, Gb18030Edition2022, &gb18030_2022_desc)

/* Each pair's codec, named for its record. */
#define ICV_CODEC(record, Source, Edition, to) \
    template <kernel_level L>                  \
    using record##_codec = TwoByteCodeSetToGb18030Codec<L, Source, Edition>;
ICV_GBK_GB2312_CODECS(ICV_CODEC)
#undef ICV_CODEC

}  // namespace

/* At every level: the runs of one-byte characters are the level's. */
#define ICV_RECORD(record, Source, Edition, to)                                       \
    ICV_PAIR_LOOP(record, Source::desc, to, record##_codec, KERNEL_SSE2, KERNEL_AVX2, \
                  KERNEL_AVX512, KERNEL_NEON);
ICV_GBK_GB2312_CODECS(ICV_RECORD)
#undef ICV_RECORD
