// SPDX-License-Identifier: MIT
/*
 * The pair loops between the code sets of GB18030's form: both GB18030
 * editions, GBK and GB2312, each to each of them, itself included (which
 * checks a file and maps every character, as the code set into itself is
 * opened).  Their one-byte
 * characters are ASCII and their two-byte codes have the same form, and
 * nearly every two-byte code of one is the same code of the same character
 * in the other, so a loop is composed of:
 *
 *   the source (pairs/gb18030_sources.h): its slots and its dense table
 *     (encodings/gb18030_dense_tab.h, gb18030_2022_dense_tab.h; GBK's and
 *     GB2312's with holes, gbk_gb2312_dense_tab.h);
 *   the target, an edition (pairs/gb18030_editions.h) or GBK or GB2312
 *     (pairs/gbk_gb2312_targets.h): its slots, its table of BMP codes and its
 *     store;
 *   on x86, blocks of characters whose codes are the same in the target,
 *     copied as they are (kernels/gb18030_copy_blocks_x86.h); the level's
 *     runs of one-byte characters; and two-byte characters one at a time,
 *     the source's value written by the target's store.
 *
 * The plain run converts the leading one-byte and two-byte characters that
 * are whole, well formed, mapped and held by the target; it stops in front
 * of anything else (illegal, cut short, a four-byte form, a code the source
 * lacks, a character the target lacks, GBK's one-byte 0x80), in front of the
 * stop codes, and where the room ends, and the loop's step takes over there.
 */
#include "pairs/gb_code_set_loops.h"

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
#include "pairs/gb18030_editions.h"
#include "pairs/gb18030_sources.h"
#include "pairs/gbk_gb2312_targets.h"
#include "pairs/pair_loop_record.h"

namespace {

/* Whether the two-byte code lead trail is a character of the source that the
 * target writes as the same two bytes: the copy blocks' test. */
template <class Source, class Target>
struct SameCode {
    static __attribute__((always_inline)) bool same(unsigned char lead, unsigned char trail) {
        const uint32_t u = Source::Tables::two_byte[gbk_index_guess(lead, trail)];
        return (!Source::Tables::holes || u != 0) &&
               Target::codes().code[u] == ((uint32_t)lead << 8 | trail);
    }
};

template <kernel_level Level, class Source, class Target>
struct GbCodeSetCodec : DirectCodec<Source::read_char, output_gb18030_char, Source::inc_to_ucs4,
                                    Target::ucs4_to_inc, ascii_hex_to_int> {
    using K = Gb18030Kernels<Level>;
    using Dense = typename Source::Tables;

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
                    const size_t bytes = K::template copy_blocks<SameCode<Source, Target>>(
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
            /* Two-byte characters, each written by the target's store, which
             * has no code for some (GBK, GB2312). */
            const unsigned char *const run = p;
            while (end - p >= 2 && out_end - o >= 4 && gb18030_is_two_byte(p[0], p[1])) {
                const uint32_t u = Dense::two_byte[gbk_index_guess(p[0], p[1])];
                if (Dense::holes && u == 0) break;
                const size_t written = Target::store(u, o);
                if (written == 0) break;
                p += 2;
                o += written;
            }
            if (p == run) break;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

#define ICV_GB_CODE_SET_CODECS(X)                                                              \
    X(gb18030_to_gb18030_loop, Gb18030Source2000, Gb18030Edition2000, &gb18030_desc)           \
    X(gb18030_2022_to_gb18030_2022_loop, Gb18030Source2022, Gb18030Edition2022,                \
      &gb18030_2022_desc)                                                                      \
    X(gbk_to_gbk_loop, GbkSource, GbkTarget, &gbk_desc)                                        \
    X(gb2312_to_gb2312_loop, Gb2312Source, Gb2312Target, &gb2312_desc)                         \
    X(gb18030_to_gb18030_2022_loop, Gb18030Source2000, Gb18030Edition2022, &gb18030_2022_desc) \
    X(gb18030_to_gbk_loop, Gb18030Source2000, GbkTarget, &gbk_desc)                            \
    X(gb18030_to_gb2312_loop, Gb18030Source2000, Gb2312Target, &gb2312_desc)                   \
    X(gb18030_2022_to_gb18030_loop, Gb18030Source2022, Gb18030Edition2000, &gb18030_desc)      \
    X(gb18030_2022_to_gbk_loop, Gb18030Source2022, GbkTarget, &gbk_desc)                       \
    X(gb18030_2022_to_gb2312_loop, Gb18030Source2022, Gb2312Target, &gb2312_desc)              \
    X(gbk_to_gb18030_loop, GbkSource, Gb18030Edition2000, &gb18030_desc)                       \
    X(gbk_to_gb18030_2022_loop, GbkSource, Gb18030Edition2022, &gb18030_2022_desc)             \
    X(gbk_to_gb2312_loop, GbkSource, Gb2312Target, &gb2312_desc)                               \
    X(gb2312_to_gb18030_loop, Gb2312Source, Gb18030Edition2000, &gb18030_desc)                 \
    X(gb2312_to_gb18030_2022_loop, Gb2312Source, Gb18030Edition2022, &gb18030_2022_desc)       \
    X(gb2312_to_gbk_loop, Gb2312Source, GbkTarget, &gbk_desc)

/* Each pair's codec, named for its record. */
#define ICV_CODEC(record, Source, Target, to) \
    template <kernel_level L>                 \
    using record##_codec = GbCodeSetCodec<L, Source, Target>;
ICV_GB_CODE_SET_CODECS(ICV_CODEC)
#undef ICV_CODEC

}  // namespace

/* At every level: the runs of one-byte characters are the level's. */
#define ICV_RECORD(record, Source, Target, to)                                        \
    ICV_PAIR_LOOP(record, Source::desc, to, record##_codec, KERNEL_SSE2, KERNEL_AVX2, \
                  KERNEL_AVX512, KERNEL_NEON);
ICV_GB_CODE_SET_CODECS(ICV_RECORD)
#undef ICV_RECORD
