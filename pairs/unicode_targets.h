/* SPDX-License-Identifier: MIT */
/*
 * The Unicode forms and UCS-4BE as targets of a pair loop's plain runs: for
 * each, its writer and what the loop needs of its descriptor.
 *
 * A target T has
 *
 *   T::Writer                 the fixed-width writer of kernels/unicode_writers.h
 *                             (not for UTF-8)
 *   T::output_char, T::ucs4_to_inc   the form's slots, for the loop's step
 *   T::marked                 whether it writes a byte-order mark first
 *   T::may_write(st)          whether a run may write: false until the step
 *                             has written the mark
 *   T::wrote(st)              what the form records of a character written
 *   T::store(u, out, room)    writes the scalar value u (up to U+10FFFF, not
 *                             a surrogate) at out as the step would, and
 *                             returns its bytes; 0, writing nothing, where
 *                             the room is too small or the step must write it
 */
#ifndef PAIRS_UNICODE_TARGETS_H
#define PAIRS_UNICODE_TARGETS_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "encodings/byte_order_mark.h"
#include "encodings/ucs_common.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/generic_iconv.h"
#include "kernels/unicode_writers.h"

#define ICV_TARGET __attribute__((always_inline)) inline

/* A form of fixed width: its writer and its output_char, and whether it
 * writes a byte-order mark first.  UTF-16 units beyond the BMP (a surrogate
 * pair) are left to the step. */
template <class W, decltype(encoding_desc::output_char) Output, bool Marked>
struct UnicodeFormTarget {
    using Writer = W;
    static constexpr auto output_char = Output;
    static constexpr bool marked = Marked;
    static bool may_write(const generic_iconv_state *st) {
        if constexpr (Marked) return byte_order_of(st->to_enc_udata)->order != BYTE_ORDER_UNDECIDED;
        return true;
    }
    static void wrote(generic_iconv_state *) {}
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        return ucs4_to_unicode_inc(inc, ucs4, len);
    }
    static ICV_TARGET size_t store(uint32_t u, unsigned char *out, size_t room) {
        if (room < W::width || (W::width == 2 && u >= 0x10000)) return 0;
        W::store(out, u);
        return W::width;
    }
};

using Utf16Target = UnicodeFormTarget<Utf16Writer<true>, output_utf16_char, true>;
using Utf16beTarget = UnicodeFormTarget<Utf16Writer<true>, output_utf16be_char, false>;
using Utf16leTarget = UnicodeFormTarget<Utf16Writer<false>, output_utf16le_char, false>;
using Utf32Target = UnicodeFormTarget<Utf32Writer<true>, output_utf32_char, true>;
using Utf32beTarget = UnicodeFormTarget<Utf32Writer<true>, output_utf32be_char, false>;
using Utf32leTarget = UnicodeFormTarget<Utf32Writer<false>, output_utf32le_char, false>;

/* UCS-4BE: the writer of UTF-32BE, and the byte-order word decided on every
 * character written, as the 2000 edition's self-contained module does it. */
struct Ucs4beTarget {
    using Writer = Ucs4beWriter;
    static constexpr auto output_char = output_ucs4_char;
    static constexpr bool marked = false;
    static bool may_write(const generic_iconv_state *) { return true; }
    static void wrote(generic_iconv_state *st) {
        ucs4_decide_on_output(&static_cast<unicode_udata *>(st->to_enc_udata)->word);
    }
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        return dummy_ucs4_to_inc(inc, ucs4, len);
    }
    static ICV_TARGET size_t store(uint32_t u, unsigned char *out, size_t room) {
        if (room < 4) return 0;
        Writer::store(out, u);
        return 4;
    }
};

/* UTF-8: one to four bytes, no mark. */
struct Utf8Target {
    static constexpr auto output_char = output_utf8_char;
    static constexpr bool marked = false;
    static bool may_write(const generic_iconv_state *) { return true; }
    static void wrote(generic_iconv_state *) {}
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        return ucs4_to_unicode_inc(inc, ucs4, len);
    }
    static ICV_TARGET size_t store(uint32_t u, unsigned char *out, size_t room) {
        if (utf8_length(u) > room) return 0;
        return utf8_store(out, u);
    }
};

/* A pair's codec Base whose target is T, with the checkpoint of T's mark
 * where it has one: the step takes back a mark written with a group of
 * characters that did not fit, as the loop through the slots does. */
template <class T, class Base>
struct WithTargetMark : Base {
    static void target_save(generic_iconv_state *st) {
        if constexpr (T::marked) save_byte_order_udata(st->to_enc_udata);
    }
    static void target_restore(generic_iconv_state *st) {
        if constexpr (T::marked) restore_byte_order_udata(st->to_enc_udata);
    }
};

#endif
