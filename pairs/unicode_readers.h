/* SPDX-License-Identifier: MIT */
/*
 * The Unicode forms and UCS-4BE as sources of a pair loop's plain runs: for
 * each, the reader that frames its characters many at a time, and what the
 * loop needs of its descriptor.
 *
 * A reader R frames one character the way the form's read_char does:
 *
 *   R::unit, R::big_endian   the code unit, 1, 2 or 4 bytes, and its order
 *   R::frame(p, left, &code) the length of the character at p and its code
 *                            point, or 0 where the run leaves the character
 *                            to the loop's step: illegal, cut short by the
 *                            end of the input, or bytes that carry no
 *                            character (a byte-order mark)
 *
 * Every character a reader frames is a code point outside the surrogates;
 * only UCS-4BE frames values above U+10FFFF.  The kernels
 * (kernels/unicode_to_gb18030_kernels.h) read the units the same way.
 *
 * A source S has
 *
 *   S::read_char             the form's slot, for the loop's step
 *   S::with_reader(st, f)    f(R{}) with the reader of the text's next
 *                            character, or 0 where the step must read it
 *                            first (a byte order still to be decided)
 *   S::save(st), S::restore(st)   the form's checkpoint of its private data
 */
#ifndef PAIRS_UNICODE_READERS_H
#define PAIRS_UNICODE_READERS_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "encodings/byte_order_mark.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/generic_iconv.h"

#define ICV_READER __attribute__((always_inline)) inline

struct Utf8Reader {
    static constexpr size_t unit = 1;
    static constexpr bool big_endian = true;

    static ICV_READER size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        /* ASCII and the well-formed three-byte form first: the BMP from
         * U+0800, most of Chinese text. */
        const unsigned lead = p[0];
        if (lead < 0x80) {
            *code = lead;
            return 1;
        }
        if ((lead & 0xF0u) == 0xE0u && left >= 3) {
            const unsigned low = lead == 0xE0 ? 0xA0u : 0x80u;
            const unsigned high = lead == 0xED ? 0x9Fu : 0xBFu;
            if (p[1] >= low && p[1] <= high && (p[2] & 0xC0u) == 0x80u) {
                *code = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
                return 3;
            }
        }
        /* The rest through the form's own framing; its code point through
         * a local of its own, so that the caller's stays in a register. */
        int32_t error = 0;
        uint32_t other = 0;
        const int32_t len = utf8_frame(p, left, &error, &other);
        *code = other;
        return error == 0 ? (size_t)len : 0;
    }
};

template <bool BigEndian>
struct Utf16Reader {
    static constexpr size_t unit = 2;
    static constexpr bool big_endian = BigEndian;

    static ICV_READER size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        /* A unit outside the surrogates first: the BMP, one unit. */
        if (left >= 2) {
            const uint32_t unit = utf16_unit<BigEndian>(p);
            if (unit - 0xD800u >= 0x800u) {
                *code = unit;
                return 2;
            }
        }
        int32_t error = 0;
        uint32_t other = 0;
        const int32_t len = utf16_frame<BigEndian>(p, left, &error, &other);
        *code = other;
        return error == 0 ? (size_t)len : 0;
    }
};

template <bool BigEndian>
uint32_t load_unit32(const unsigned char *p) {
    return BigEndian ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                     : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

template <bool BigEndian>
struct Utf32Reader {
    static constexpr size_t unit = 4;
    static constexpr bool big_endian = BigEndian;

    static ICV_READER size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < 4) return 0;
        const uint32_t value = load_unit32<BigEndian>(p);
        if (!is_unicode_scalar(value)) return 0;
        *code = value;
        return 4;
    }
};

struct Ucs4beReader {
    static constexpr size_t unit = 4;
    static constexpr bool big_endian = true;

    static ICV_READER size_t frame(const unsigned char *p, size_t left, uint32_t *code) {
        if (left < 4) return 0;
        const uint32_t value = load_unit32<true>(p);
        if (value == UCS4_BYTE_ORDER_MARK || ucs4_value_is_illegal(value)) return 0;
        *code = value;
        return 4;
    }
};

/* A form of one byte order and no private data. */
template <class Reader, decltype(encoding_desc::read_char) Read>
struct FixedOrderSource {
    static constexpr auto read_char = Read;
    template <class F>
    static ICV_READER size_t with_reader(const generic_iconv_state *, F f) {
        return f(Reader{});
    }
    static void save(generic_iconv_state *) {}
    static void restore(generic_iconv_state *) {}
};

using Utf8Source = FixedOrderSource<Utf8Reader, read_utf8_char>;
using Utf16beSource = FixedOrderSource<Utf16Reader<true>, read_utf16be_char>;
using Utf16leSource = FixedOrderSource<Utf16Reader<false>, read_utf16le_char>;
using Utf32beSource = FixedOrderSource<Utf32Reader<true>, read_utf32be_char>;
using Utf32leSource = FixedOrderSource<Utf32Reader<false>, read_utf32le_char>;

/* UTF-16 and UTF-32: the first unit decides the byte order (a mark, or
 * big-endian by assumption) and the step reads it; then the reader of that
 * order.  The record of the mark is checkpointed as through the slots. */
template <template <bool> class Reader, decltype(encoding_desc::read_char) Read>
struct MarkedSource {
    static constexpr auto read_char = Read;
    template <class F>
    static ICV_READER size_t with_reader(const generic_iconv_state *st, F f) {
        switch (byte_order_of(st->from_enc_udata)->order) {
        case BYTE_ORDER_UNDECIDED: return 0;
        case BYTE_ORDER_LITTLE_MARKED: return f(Reader<false>{});
        default: return f(Reader<true>{});
        }
    }
    static void save(generic_iconv_state *st) { save_byte_order_udata(st->from_enc_udata); }
    static void restore(generic_iconv_state *st) { restore_byte_order_udata(st->from_enc_udata); }
};

using Utf16Source = MarkedSource<Utf16Reader, read_utf16_char>;
using Utf32Source = MarkedSource<Utf32Reader, read_utf32_char>;

/* UCS-4BE: big-endian always, decided on the first character read, which the
 * step reads; its word is never rolled back. */
struct Ucs4beSource {
    static constexpr auto read_char = read_ucs4_char;
    template <class F>
    static ICV_READER size_t with_reader(const generic_iconv_state *st, F f) {
        const uint32_t word = static_cast<const unicode_udata *>(st->from_enc_udata)->word;
        if ((word & UCS4_ENDIAN_DECIDED_MASK) == 0) return 0;
        return f(Ucs4beReader{});
    }
    static void save(generic_iconv_state *) {}
    static void restore(generic_iconv_state *) {}
};

#endif
