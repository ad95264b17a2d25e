/* SPDX-License-Identifier: MIT */
/*
 * The pair loop from a Unicode form (or UCS-4BE) to a GB18030 edition,
 * composed of three parts, so that one template serves every source form and
 * both editions:
 *
 *   the source's reader (pairs/unicode_readers.h), which frames characters
 *     as the form's read_char does;
 *   the edition's mapping (pairs/gb18030_editions.h), a dense table of the
 *     BMP codes and, for the 2022 edition, the arithmetic of the
 *     supplementary range;
 *   the GB18030 writer, the bytes of the code, and the kernels of the level
 *     (kernels/unicode_to_gb18030_kernels.h) that take runs of ASCII and
 *     blocks of BMP characters many at a time.
 *
 * The plain run converts the leading characters that are whole, well formed
 * and mapped; it stops in front of anything else (illegal, cut short, a
 * byte-order mark, without a code in the edition), in front of the stop
 * codes, and where the room ends, and the loop's step takes over there.
 */
#ifndef PAIRS_UNICODE_TO_GB18030_LOOP_H
#define PAIRS_UNICODE_TO_GB18030_LOOP_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/direct_codec.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/plain_runs.h"
#include "kernels/gb18030_runs.h"
#include "kernels/unicode_to_gb18030_kernels.h"
#include "pairs/gb18030_editions.h"
#include "pairs/unicode_readers.h"

template <class Reader, class Edition, kernel_level Level>
struct UnicodeToGb18030Run {
    using K = UnicodeToGb18030Kernels<Level>;

    /* Whether the next four units are ASCII (or all that is left is). */
    static bool ascii_ahead(const unsigned char *p, const unsigned char *end) {
        const size_t units = (size_t)(end - p) / Reader::unit;
        for (size_t k = 0; k < 4 && k < units; ++k)
            if (unicode_unit_at<Reader>(p + Reader::unit * k) >= MSB) return false;
        return units != 0;
    }

    static size_t convert(const unsigned char *in, size_t left, unsigned char *out, size_t *outleft,
                          const unsigned char stop[3]) {
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end && o != out_end) {
            /* Where ASCII goes on for a while, the widest kernel; then the
             * runs of ASCII and two-byte codes; then one character. */
            if (ascii_ahead(p, end)) {
                const size_t units = (size_t)(end - p) / Reader::unit;
                const size_t room = (size_t)(out_end - o);
                const size_t n =
                    K::template ascii_units<Reader>(p, units < room ? units : room, o, stop);
                p += n * Reader::unit;
                o += n;
                if (p == end || o == out_end) break;
            }
            if ((size_t)(end - p) >= K::template block_bytes<Reader> &&
                (size_t)(out_end - o) >= K::template block_room<Reader>) {
                const size_t n = K::template blocks_run<Reader>(
                    p, (size_t)(end - p) / Reader::unit, &o, out_end, Edition::codes(), stop);
                p += n * Reader::unit;
                if (p == end || o == out_end) break;
                if (n != 0) continue;
            }
            uint32_t u = 0;
            const size_t len = Reader::frame(p, (size_t)(end - p), &u);
            if (len == 0) break;
            if (u < MSB) {
                if (unicode_is_stop(u, stop)) break;
                *o++ = (unsigned char)u;
                p += len;
                continue;
            }
            if ((size_t)(out_end - o) >= 4) {
                const size_t written = Edition::store(u, o);
                if (written == 0) break;
                o += written;
            } else {
                unsigned char mb[4];
                const size_t written = Edition::store(u, mb);
                if (written == 0 || written > (size_t)(out_end - o)) break;
                memcpy(o, mb, written);
                o += written;
            }
            p += len;
        }
        *outleft -= (size_t)(o - out);
        return (size_t)(p - in);
    }
};

/* The character step's codec: the source's and the edition's slots called
 * directly, and the plain run of the reader the source reads with next. */
template <class Source, class Edition, kernel_level Level>
struct UnicodeToGb18030Codec
    : DirectCodec<Source::read_char, output_gb18030_char, dummy_inc_to_ucs4, Edition::ucs4_to_inc,
                  ascii_hex_to_int> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        /* The stop codes are the first characters of the escape prefixes and
         * NUL, all ASCII. */
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop)) return 0;
        return Source::with_reader(st, [&](auto reader) {
            return UnicodeToGb18030Run<decltype(reader), Edition, Level>::convert(in, left, out,
                                                                                  outleft, stop);
        });
    }
    static void source_save(generic_iconv_state *st) { Source::save(st); }
    static void source_restore(generic_iconv_state *st) { Source::restore(st); }
};

#endif
