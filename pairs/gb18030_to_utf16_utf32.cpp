/*
 * GB18030 and GB18030-2022 -> the UTF-16 and UTF-32 forms, and GB18030-2022
 * -> UCS-4BE: the engine's loop with the encoding functions called directly
 * so that they are inlined, and plain runs made of the GB18030 kernels
 * through the form's fixed-width writer (gb18030_fixed_width_run.h), as
 * GB18030 -> UCS-4BE has them.  One template over the edition
 * (gb18030_edition.h) serves both.
 *
 * The suffixed forms keep no private data.  The unsuffixed ones write a
 * byte-order mark in front of the first character, then big-endian text:
 * their plain runs wait until the loop's step has written the mark, and
 * their codec checkpoints and rolls back the mark's state as the loop
 * through the slots does.
 */
#include "pairs/gb18030_to_utf16_utf32.h"

#include "encodings/GB18030.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/byte_order_mark.h"
#include "encodings/encoding_common.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/conversion_loop.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/gb18030_blocks_x86.h"
#include "kernels/unicode_writers_x86.h"
#include "pairs/gb18030_edition.h"
#include "pairs/gb18030_fixed_width_run.h"
#include "pairs/ucs4be_target.h"

namespace {

/* A form as the plain run and the codec see it: its writer and its
 * output_char, and whether it writes a byte-order mark first. */
template <class W, decltype(encoding_desc::output_char) Output, bool Marked>
struct UnicodeFormTarget {
    using Writer = W;
    static constexpr auto output_char = Output;
    static constexpr bool marked = Marked;
    static bool may_write(const generic_iconv_state *st) {
        if constexpr (Marked)
            return byte_order_of(st->to_enc_udata)->order != BYTE_ORDER_UNDECIDED;
        return true;
    }
    static void wrote(generic_iconv_state *) {}
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        return ucs4_to_unicode_inc(inc, ucs4, len);
    }
};

using Utf16Target = UnicodeFormTarget<Utf16Writer<true>, output_utf16_char, true>;
using Utf16beTarget = UnicodeFormTarget<Utf16Writer<true>, output_utf16be_char, false>;
using Utf16leTarget = UnicodeFormTarget<Utf16Writer<false>, output_utf16le_char, false>;
using Utf32Target = UnicodeFormTarget<Utf32Writer<true>, output_utf32_char, true>;
using Utf32beTarget = UnicodeFormTarget<Utf32Writer<true>, output_utf32be_char, false>;
using Utf32leTarget = UnicodeFormTarget<Utf32Writer<false>, output_utf32le_char, false>;

/* UCS-4BE, for the 2022 edition (the 2000 edition's loop is the specified
 * module's own, gb18030_to_ucs4be.cpp). */
struct Ucs4beFormTarget : Ucs4beTarget {
    static constexpr auto output_char = output_ucs4_char;
    static constexpr auto target_ucs4_to_inc = dummy_ucs4_to_inc;
    static constexpr bool marked = false;
};

/* The target's mapping: the Unicode forms', or the one a target names. */
template <class Target>
constexpr auto target_mapping() {
    if constexpr (requires { Target::target_ucs4_to_inc; })
        return Target::target_ucs4_to_inc;
    else
        return ucs4_to_unicode_inc;
}

/* The character step's codec, with plain runs made of the kernels of one
 * level. */
template <class Target, Gb18030Level Level, class Edition>
struct Gb18030ToUnicodeFormCodec
    : DirectCodec<read_gb18030_char, Target::output_char, Edition::inc_to_ucs4,
                  target_mapping<Target>(), ascii_hex_to_int> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in,
                                    size_t left, unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        return Gb18030FixedWidthRun<Target, Level, Edition>::convert(st, in, left, out, outleft,
                                                                     stops);
    }
    /* The mark's state, where the form has one (the step takes back a mark
     * written with a group of characters that did not fit). */
    static void target_save(generic_iconv_state *st) {
        if constexpr (Target::marked) save_byte_order_udata(st->to_enc_udata);
    }
    static void target_restore(generic_iconv_state *st) {
        if constexpr (Target::marked) restore_byte_order_udata(st->to_enc_udata);
    }
};

template <class Target, Gb18030Level Level, class Edition>
size_t convert_at_level(generic_iconv_state *st, const unsigned char **inbuf,
                        size_t *inbytesleft, unsigned char **outbuf, size_t *outbytesleft) {
    return engine::convert_input<Gb18030ToUnicodeFormCodec<Target, Level, Edition>>(
        st, inbuf, inbytesleft, outbuf, outbytesleft);
}

/* The kernels of the best level the CPU has, looked up at every call as the
 * GB18030 -> UCS-4BE loop does. */
template <class Target, class Edition>
size_t convert_at_best_level(generic_iconv_state *st, const unsigned char **inbuf,
                             size_t *inbytesleft, unsigned char **outbuf,
                             size_t *outbytesleft) {
    switch (gb18030_best_level()) {
    case Gb18030Level::avx512:
        return convert_at_level<Target, Gb18030Level::avx512, Edition>(st, inbuf, inbytesleft,
                                                                       outbuf, outbytesleft);
    case Gb18030Level::avx2:
        return convert_at_level<Target, Gb18030Level::avx2, Edition>(st, inbuf, inbytesleft,
                                                                     outbuf, outbytesleft);
    default:
        return convert_at_level<Target, Gb18030Level::sse2, Edition>(st, inbuf, inbytesleft,
                                                                     outbuf, outbytesleft);
    }
}

template <class Target, class Edition = Gb18030Edition2000>
constexpr pair_loop loop_of(const encoding_desc *to) {
    return {Edition::desc, to, convert_at_best_level<Target, Edition>};
}

template <class Target, Gb18030Level Level, class Edition = Gb18030Edition2000>
constexpr pair_loop loop_at(const encoding_desc *to) {
    return {Edition::desc, to, convert_at_level<Target, Level, Edition>};
}

/* A form's loops at every level, in the order of Gb18030Level. */
#define GB18030_LOOPS_AT_LEVELS(TARGET, DESC, EDITION)                                           \
    {                                                                                            \
        loop_at<TARGET, scalar, EDITION>(DESC), loop_at<TARGET, sse2, EDITION>(DESC),            \
            loop_at<TARGET, avx2, EDITION>(DESC), loop_at<TARGET, avx512, EDITION>(DESC)         \
    }

} // namespace

const pair_loop gb18030_to_fixed_width_loops[GB18030_FIXED_WIDTH_FORM_COUNT] = {
    loop_of<Utf16Target>(&utf16_desc),     loop_of<Utf16beTarget>(&utf16be_desc),
    loop_of<Utf16leTarget>(&utf16le_desc), loop_of<Utf32Target>(&utf32_desc),
    loop_of<Utf32beTarget>(&utf32be_desc), loop_of<Utf32leTarget>(&utf32le_desc),
};

using enum Gb18030Level;

const pair_loop
    gb18030_to_fixed_width_loops_at_level[GB18030_FIXED_WIDTH_FORM_COUNT][GB18030_LEVEL_COUNT] = {
        {loop_at<Utf16Target, scalar>(&utf16_desc), loop_at<Utf16Target, sse2>(&utf16_desc),
         loop_at<Utf16Target, avx2>(&utf16_desc), loop_at<Utf16Target, avx512>(&utf16_desc)},
        {loop_at<Utf16beTarget, scalar>(&utf16be_desc), loop_at<Utf16beTarget, sse2>(&utf16be_desc),
         loop_at<Utf16beTarget, avx2>(&utf16be_desc), loop_at<Utf16beTarget, avx512>(&utf16be_desc)},
        {loop_at<Utf16leTarget, scalar>(&utf16le_desc), loop_at<Utf16leTarget, sse2>(&utf16le_desc),
         loop_at<Utf16leTarget, avx2>(&utf16le_desc), loop_at<Utf16leTarget, avx512>(&utf16le_desc)},
        {loop_at<Utf32Target, scalar>(&utf32_desc), loop_at<Utf32Target, sse2>(&utf32_desc),
         loop_at<Utf32Target, avx2>(&utf32_desc), loop_at<Utf32Target, avx512>(&utf32_desc)},
        {loop_at<Utf32beTarget, scalar>(&utf32be_desc), loop_at<Utf32beTarget, sse2>(&utf32be_desc),
         loop_at<Utf32beTarget, avx2>(&utf32be_desc), loop_at<Utf32beTarget, avx512>(&utf32be_desc)},
        {loop_at<Utf32leTarget, scalar>(&utf32le_desc), loop_at<Utf32leTarget, sse2>(&utf32le_desc),
         loop_at<Utf32leTarget, avx2>(&utf32le_desc), loop_at<Utf32leTarget, avx512>(&utf32le_desc)},
};

using E2022 = Gb18030Edition2022;

const pair_loop gb18030_2022_to_unicode_loops[GB18030_2022_UNICODE_FORM_COUNT] = {
    loop_of<Ucs4beFormTarget, E2022>(&ucs4be_desc), loop_of<Utf16Target, E2022>(&utf16_desc),
    loop_of<Utf16beTarget, E2022>(&utf16be_desc),   loop_of<Utf16leTarget, E2022>(&utf16le_desc),
    loop_of<Utf32Target, E2022>(&utf32_desc),       loop_of<Utf32beTarget, E2022>(&utf32be_desc),
    loop_of<Utf32leTarget, E2022>(&utf32le_desc),
};

const pair_loop gb18030_2022_to_unicode_loops_at_level[GB18030_2022_UNICODE_FORM_COUNT]
                                                      [GB18030_LEVEL_COUNT] = {
    GB18030_LOOPS_AT_LEVELS(Ucs4beFormTarget, &ucs4be_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf16Target, &utf16_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf16beTarget, &utf16be_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf16leTarget, &utf16le_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf32Target, &utf32_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf32beTarget, &utf32be_desc, E2022),
    GB18030_LOOPS_AT_LEVELS(Utf32leTarget, &utf32le_desc, E2022),
};
