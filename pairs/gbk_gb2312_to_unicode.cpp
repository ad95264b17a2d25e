// SPDX-License-Identifier: MIT
/*
 * The pair loops from GBK and GB2312 to the UTF-16 and UTF-32 forms and
 * UCS-4BE, composed of the source's dense table with holes
 * (pairs/gb18030_sources.h, encodings/gbk_gb2312_dense_tab.h) and the
 * target's store (pairs/unicode_targets.h), in plain code.
 *
 * The plain run converts the leading one-byte characters and two-byte
 * characters with a value; it stops in front of anything else (illegal, cut
 * short, a code the set lacks, GBK's one-byte 0x80), in front of the stop
 * codes, where the room ends, and before the target's mark is written, and
 * the loop's step takes over there.
 */
#include "pairs/gbk_gb2312_to_unicode.h"

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_runs.h"
#include "pairs/gb18030_sources.h"
#include "pairs/pair_loop_record.h"
#include "pairs/unicode_targets.h"

namespace {

template <class Source, class Target, kernel_level Level>
struct TwoByteCodeSetToUnicodeCodec
    : WithTargetMark<Target,
                     DirectCodec<Source::read_char, Target::output_char, Source::inc_to_ucs4,
                                 Target::ucs4_to_inc, ascii_hex_to_int>> {
    using Dense = typename Source::Tables;

    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop) || !Target::may_write(st)) return 0;
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end) {
            uint32_t u = p[0];
            size_t len = 1;
            if (u >= MSB) {
                if (end - p < 2 || !gb18030_is_two_byte(p[0], p[1])) break;
                u = Dense::two_byte[gbk_index_guess(p[0], p[1])];
                if (u == 0) break;
                len = 2;
            } else if (gb18030_is_stop((unsigned char)u, stop)) {
                break;
            }
            const size_t written = Target::store(u, o, (size_t)(out_end - o));
            if (written == 0) break;
            Target::wrote(st);
            p += len;
            o += written;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

#define ICV_TO_UNICODE_FROM(X, code_set, Source)                        \
    X(code_set##_to_utf16_loop, Source, Utf16Target, &utf16_desc)       \
    X(code_set##_to_utf16be_loop, Source, Utf16beTarget, &utf16be_desc) \
    X(code_set##_to_utf16le_loop, Source, Utf16leTarget, &utf16le_desc) \
    X(code_set##_to_utf32_loop, Source, Utf32Target, &utf32_desc)       \
    X(code_set##_to_utf32be_loop, Source, Utf32beTarget, &utf32be_desc) \
    X(code_set##_to_utf32le_loop, Source, Utf32leTarget, &utf32le_desc) \
    X(code_set##_to_ucs4be_loop, Source, Ucs4beTarget, &ucs4be_desc)

#define ICV_TO_UNICODE_PAIRS(X)            \
    ICV_TO_UNICODE_FROM(X, gbk, GbkSource) \
    ICV_TO_UNICODE_FROM(X, gb2312, Gb2312Source)

/* Each pair's codec, named for its record. */
#define ICV_CODEC(record, Source, Target, to) \
    template <kernel_level L>                 \
    using record##_codec = TwoByteCodeSetToUnicodeCodec<Source, Target, L>;
ICV_TO_UNICODE_PAIRS(ICV_CODEC)
#undef ICV_CODEC

}  // namespace

/* The scalar level only: no kernels. */
#define ICV_RECORD(record, Source, Target, to) \
    ICV_PAIR_LOOP(record, Source::desc, to, record##_codec);
ICV_TO_UNICODE_PAIRS(ICV_RECORD)
#undef ICV_RECORD
