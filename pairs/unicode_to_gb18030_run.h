/*
 * The loops from a Unicode form to an edition of GB18030, made of parts: the
 * source's framing of one character (a "source" below), the edition's
 * inverse lookup (gb18030_edition.h) and GB18030's bytes.  One template
 * serves every such pair; the pairs are instantiated in
 * ucs4be_to_gb18030.cpp (the self-contained module's) and
 * unicode_to_gb18030.cpp (the code-set library's).
 *
 * A source says what its reader would make of the bytes at the input:
 *   read: its slot read_char, called by the loop's step;
 *   frame(p, left, &code): the bytes of the character at p when the reader
 *     would deliver it as code without an error, else 0 (an error, input
 *     cut short, bytes that carry no character), which ends the run;
 *   may_read(st): false where the reader would first change its private
 *     data (a byte order not yet decided), which the loop's step then does;
 *   ascii_ahead(p, left), ascii_run<L>(p, max, out, stop), unit: optional, the
 *     leading characters below U+0080 many at a time (max of them, units of
 *     `unit` bytes), where ascii_ahead says a run of them starts at p;
 *   bmp(p, left, &code): the bytes of the character at p when it is of the
 *     BMP from U+0080 on in its commonest form (one unit; UTF-8's three-byte
 *     form), else 0, for a loop over the runs of such characters.
 * A form with a byte-order mark is a source over its two suffixed ones
 * (MarkedSource): its runs wait for the order, then frame as the order
 * says, and its codec checkpoints the mark's state as the slots do.
 */
#ifndef PAIRS_UNICODE_TO_GB18030_RUN_H
#define PAIRS_UNICODE_TO_GB18030_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "encodings/byte_order_mark.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_kernels.h"
#include "kernels/gb18030_runs.h"
#include "kernels/unicode_ascii_runs_sse2.h"
#include "kernels/unicode_writers.h"
#include "pairs/gb18030_edition.h"
#include "pairs/pair_loop_record.h"

/* ---- the sources ------------------------------------------------------- */

/* The ASCII runs of a fixed-width form, worth their set-up from two such
 * characters on. */
template <size_t Unit, bool BigEndian>
struct FixedWidthAscii {
    static constexpr size_t unit = Unit;
    static constexpr bool big_endian = BigEndian;
    static bool ascii_ahead(const unsigned char *p, size_t left) {
        return left >= 2 * Unit && unicode_unit<Unit, BigEndian>(p) < MSB &&
               unicode_unit<Unit, BigEndian>(p + Unit) < MSB;
    }
    template <kernel_level L>
    static size_t ascii_run(const unsigned char *p, size_t max, unsigned char *o,
                            const unsigned char stop[3]) {
        constexpr bool simd = L == KERNEL_SSE2 || L == KERNEL_AVX2 || L == KERNEL_AVX512;
        return unicode_ascii_run<Unit, BigEndian, simd>(p, max, o, stop);
    }
    static size_t bmp(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < Unit) return 0;
        const uint32_t u = unicode_unit<Unit, BigEndian>(p);
        if (u < MSB || u > 0xFFFF || (u >= 0xD800 && u < 0xE000)) return 0;
        *code = u;
        return Unit;
    }
};

struct Ucs4beSource : FixedWidthAscii<4, true> {
    static constexpr auto read = read_ucs4_char;
    static bool may_read(const generic_iconv_state *st) {
        return (static_cast<const unicode_udata *>(st->from_enc_udata)->word &
                UCS4_ENDIAN_DECIDED_MASK) != 0;
    }
    /* read_ucs4_char: U+FEFF carries no character; U+FFFE, U+FFFF,
     * surrogates and values with the top bit set are illegal. */
    static size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < 4) return 0;
        const uint32_t v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        if (v == 0xFEFFu || v == 0xFFFEu || v == 0xFFFFu || v > 0x7FFFFFFFu ||
            (v >= 0xD800u && v <= 0xDFFFu))
            return 0;
        *code = v;
        return 4;
    }
};

template <bool BigEndian>
struct Utf32Source : FixedWidthAscii<4, BigEndian> {
    static constexpr auto read = read_utf32_form_char<BigEndian>;
    static bool may_read(const generic_iconv_state *) { return true; }
    static size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < 4) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | p[BigEndian ? i : 3 - i];
        if (!is_unicode_scalar(v)) return 0;
        *code = v;
        return 4;
    }
};

template <bool BigEndian>
struct Utf16Source : FixedWidthAscii<2, BigEndian> {
    static constexpr auto read = read_utf16_form_char<BigEndian>;
    static bool may_read(const generic_iconv_state *) { return true; }
    static size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        int32_t error = 0;
        const int32_t len = utf16_frame<BigEndian>(p, left, &error, code);
        return error == 0 ? (size_t)len : 0;
    }
};

struct Utf8Source {
    static constexpr auto read = read_utf8_char;
    static bool may_read(const generic_iconv_state *) { return true; }
    /* The three-byte form (the BMP from U+0800, most of Chinese text),
     * framed as utf8_frame frames it. */
    static size_t bmp(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < 3) return 0;
        const unsigned lead = p[0];
        if ((lead & 0xF0u) != 0xE0u) return 0;
        const unsigned low = lead == 0xE0 ? 0xA0u : 0x80u;
        const unsigned high = lead == 0xED ? 0x9Fu : 0xBFu;
        if (p[1] < low || p[1] > high || (p[2] & 0xC0u) != 0x80u) return 0;
        *code = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return 3;
    }
    static size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        if (const size_t len = bmp(p, left, code); len != 0) return len;
        int32_t error = 0;
        const int32_t len = utf8_frame(p, left, &error, code);
        return error == 0 ? (size_t)len : 0;
    }
    /* ASCII is the same bytes in both encodings: a run of them where the
     * next byte is one too (a lone one, as punctuation between Chinese
     * characters, is not worth the wide kernel's set-up). */
    static constexpr size_t unit = 1;
    static bool ascii_ahead(const unsigned char *p, size_t left) {
        return *p < MSB && (left < 2 || p[1] < MSB);
    }
    template <kernel_level L>
    static size_t ascii_run(const unsigned char *p, size_t max, unsigned char *o,
                            const unsigned char stop[3]) {
        return Gb18030Kernels<L>::template ascii_run<Utf8AsciiWriter>(p, max, o, stop);
    }
};

/* UTF-16 or UTF-32 with the mark: Big and Little are the suffixed forms'
 * sources, read is the form's own slot. */
template <class Big, class Little, decltype(encoding_desc::read_char) Read>
struct MarkedSource {
    static constexpr auto read = Read;
    static bool may_read(const generic_iconv_state *st) {
        return byte_order_of(st->from_enc_udata)->order != BYTE_ORDER_UNDECIDED;
    }
    static bool little(const generic_iconv_state *st) {
        return byte_order_of(st->from_enc_udata)->order == BYTE_ORDER_LITTLE_MARKED;
    }
    using BigSource = Big;
    using LittleSource = Little;
};

using Utf16MarkedSource = MarkedSource<Utf16Source<true>, Utf16Source<false>, read_utf16_char>;
using Utf32MarkedSource = MarkedSource<Utf32Source<true>, Utf32Source<false>, read_utf32_char>;

/* ---- the loop ------------------------------------------------------------ */

template <class Source, class Edition, kernel_level Level>
struct UnicodeToGb18030Codec
    : DirectCodec<Source::read, output_gb18030_char, dummy_inc_to_ucs4, Edition::ucs4_to_inc,
                  ascii_hex_to_int> {
    static constexpr bool marked = requires { typename Source::BigSource; };

    /* The mark's state, where the form has one (the step takes back a mark
     * read with a character that then did not fit). */
    static void source_save(generic_iconv_state *st) {
        if constexpr (marked) save_byte_order_udata(st->from_enc_udata);
    }
    static void source_restore(generic_iconv_state *st) {
        if constexpr (marked) restore_byte_order_udata(st->from_enc_udata);
    }

    /*
     * Leading characters that are whole, well formed and mapped.  The run
     * stops in front of anything else (illegal, cut short, without a
     * GB18030 code), in front of the stop codes, and where the room ends,
     * and the loop's step takes over there.
     */
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in,
                                    size_t left, unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        /* The stop codes are the first characters of the escape prefixes and
         * NUL, all ASCII. */
        unsigned char stop[3] = {MSB, MSB, MSB};
        if (!gb18030_stop_bytes(stops, stop) || !Source::may_read(st)) return 0;
        if constexpr (marked) {
            if (Source::little(st))
                return run<typename Source::LittleSource>(in, left, out, outleft, stop);
            return run<typename Source::BigSource>(in, left, out, outleft, stop);
        } else {
            return run<Source>(in, left, out, outleft, stop);
        }
    }

private:
    template <class Framing>
    static size_t run(const unsigned char *in, size_t left, unsigned char *out, size_t *outleft,
                      const unsigned char stop[3]) {
        const unsigned char *p = in;
        const unsigned char *const end = in + left;
        unsigned char *o = out;
        unsigned char *const out_end = out + *outleft;
        while (p != end && o != out_end) {
            if constexpr (requires { Framing::unit; }) {
                if (Framing::ascii_ahead(p, (size_t)(end - p))) {
                    const size_t room = (size_t)(out_end - o);
                    const size_t chars = (size_t)(end - p) / Framing::unit;
                    const size_t n = Framing::template ascii_run<Level>(
                        p, chars < room ? chars : room, o, stop);
                    if (n == 0) break;
                    p += n * Framing::unit;
                    o += n;
                    continue;
                }
            }
            {
                /* Characters of the BMP with two-byte codes in their
                 * commonest form (most of Chinese text), in a loop of their
                 * own: the least framing, one load of the code. */
                const unsigned char *q = p;
                unsigned char *w = o;
                uint32_t u = 0;
                while (out_end - w >= 2) {
                    const size_t n = Framing::bmp(q, (size_t)(end - q), &u);
                    if (n == 0) break;
                    const uint32_t two = Edition::Tables::two_byte_code[u];
                    if (two == 0) break;
                    w[0] = (unsigned char)(two >> 8);
                    w[1] = (unsigned char)two;
                    q += n;
                    w += 2;
                }
                if (q != p) {
                    p = q;
                    o = w;
                    continue;
                }
            }
            uint32_t code = 0;
            const size_t len = Framing::frame(p, (size_t)(end - p), &code);
            if (len == 0) break;
            if (code < MSB) {
                if (gb18030_is_stop((unsigned char)code, stop)) break;
                *o++ = (unsigned char)code;
                p += len;
                continue;
            }
            if ((size_t)(out_end - o) >= 4) {
                const size_t written = Edition::store(code, o);
                if (written == 0) break;
                o += written;
            } else {
                unsigned char mb[4];
                const size_t written = Edition::store(code, mb);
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

/* The loop from Source to Edition as a codec of the kernel level alone, for
 * a pair loop's record (pair_loop_record.h). */
template <class Source, class Edition>
struct UnicodeToGb18030 {
    template <kernel_level L>
    using Codec = UnicodeToGb18030Codec<Source, Edition, L>;
};

/* The record of one such loop: at the scalar level everywhere, at SSE2 (its
 * ASCII runs) on x86-64 and at NEON on AArch64. */
#define ICV_UNICODE_TO_GB18030_LOOP(record, from, Source, Edition)                                 \
    ICV_PAIR_LOOP(record, from, Edition::desc, UnicodeToGb18030<Source, Edition>::template Codec,   \
                  KERNEL_SSE2, KERNEL_NEON)

#endif
