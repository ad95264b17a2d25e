// SPDX-License-Identifier: MIT
/*
 * The pair loops between the Unicode forms and UCS-4BE, composed of two
 * parts: the source's reader (pairs/unicode_readers.h), which frames
 * characters as the form's read_char does and reads the byte-order record
 * the step decided, and the target's store (pairs/unicode_targets.h), which
 * writes a scalar value as the form's output_char does.  No mapping: a code
 * point is its own code in both.
 *
 * The plain run converts the leading characters that are whole, well formed
 * and of at most U+10FFFF; it stops in front of anything else (illegal, cut
 * short, a byte-order mark, a value of UCS-4BE beyond Unicode, a character
 * of UTF-16 beyond the BMP), in front of the stop codes, where the room ends,
 * and before the target's mark is written, and the loop's step takes over
 * there.
 */
#include "pairs/unicode_to_unicode.h"

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_runs.h"
#include "kernels/unicode_to_gb18030_scalar.h"
#include "pairs/pair_loop_record.h"
#include "pairs/unicode_readers.h"
#include "pairs/unicode_targets.h"

namespace {

template <class Source, class Target, kernel_level Level>
struct UnicodeToUnicodeCodec
    : WithTargetMark<Target, DirectCodec<Source::read_char, Target::output_char, dummy_inc_to_ucs4,
                                         Target::ucs4_to_inc, ascii_hex_to_int>> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        /* The stop codes are the first characters of the escape prefixes and
         * NUL, all ASCII. */
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop) || !Target::may_write(st)) return 0;
        return Source::with_reader(st, [&](auto reader) {
            return run<decltype(reader)>(st, in, left, out, outleft, stop);
        });
    }
    static void source_save(generic_iconv_state *st) { Source::save(st); }
    static void source_restore(generic_iconv_state *st) { Source::restore(st); }

private:
    template <class Reader>
    static size_t run(generic_iconv_state *st, const unsigned char *in, size_t left,
                      unsigned char *out, size_t *outleft, const unsigned char stop[3]) {
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end) {
            uint32_t u = 0;
            const size_t len = Reader::frame(p, (size_t)(end - p), &u);
            if (len == 0 || u > 0x10FFFF || (u < MSB && unicode_is_stop(u, stop))) break;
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

#define ICV_UNICODE_PAIRS_FROM(X, form, Source)                                   \
    X(form##_to_utf8_loop, Source, &form##_desc, Utf8Target, &utf8_desc)          \
    X(form##_to_utf16_loop, Source, &form##_desc, Utf16Target, &utf16_desc)       \
    X(form##_to_utf16be_loop, Source, &form##_desc, Utf16beTarget, &utf16be_desc) \
    X(form##_to_utf16le_loop, Source, &form##_desc, Utf16leTarget, &utf16le_desc) \
    X(form##_to_utf32_loop, Source, &form##_desc, Utf32Target, &utf32_desc)       \
    X(form##_to_utf32be_loop, Source, &form##_desc, Utf32beTarget, &utf32be_desc) \
    X(form##_to_utf32le_loop, Source, &form##_desc, Utf32leTarget, &utf32le_desc) \
    X(form##_to_ucs4be_loop, Source, &form##_desc, Ucs4beTarget, &ucs4be_desc)

#define ICV_UNICODE_PAIRS(X)                          \
    ICV_UNICODE_PAIRS_FROM(X, utf8, Utf8Source)       \
    ICV_UNICODE_PAIRS_FROM(X, utf16, Utf16Source)     \
    ICV_UNICODE_PAIRS_FROM(X, utf16be, Utf16beSource) \
    ICV_UNICODE_PAIRS_FROM(X, utf16le, Utf16leSource) \
    ICV_UNICODE_PAIRS_FROM(X, utf32, Utf32Source)     \
    ICV_UNICODE_PAIRS_FROM(X, utf32be, Utf32beSource) \
    ICV_UNICODE_PAIRS_FROM(X, utf32le, Utf32leSource) \
    ICV_UNICODE_PAIRS_FROM(X, ucs4be, Ucs4beSource)

/* Each pair's codec, named for its record. */
#define ICV_CODEC(record, Source, from, Target, to) \
    template <kernel_level L>                       \
    using record##_codec = UnicodeToUnicodeCodec<Source, Target, L>;
ICV_UNICODE_PAIRS(ICV_CODEC)
#undef ICV_CODEC

}  // namespace

/* The scalar level only: no kernels. */
#define ICV_RECORD(record, Source, from, Target, to) \
    ICV_PAIR_LOOP(record, from, to, record##_codec);
ICV_UNICODE_PAIRS(ICV_RECORD)
#undef ICV_RECORD
