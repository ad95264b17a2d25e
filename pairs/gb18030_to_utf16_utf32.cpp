// SPDX-License-Identifier: MIT
/*
 * GB18030 -> the UTF-16 and UTF-32 forms: the engine's loop with the encoding
 * functions called directly so that they are inlined, and plain runs made of
 * the GB18030 kernels through the form's fixed-width writer
 * (gb18030_fixed_width_run.h), as GB18030 -> UCS-4BE has them.
 *
 * The suffixed forms keep no private data.  The unsuffixed ones write a
 * byte-order mark in front of the first character, then big-endian text:
 * their plain runs wait until the loop's step has written the mark, and
 * their codec checkpoints and rolls back the mark's state as the loop
 * through the slots does.
 */
#include "pairs/gb18030_to_utf16_utf32.h"

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/byte_order_mark.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "encodings/unicode_common.h"
#include "generic_iconv/direct_codec.h"
#include "kernels/unicode_writers.h"
#include "pairs/gb18030_fixed_width_run.h"
#include "pairs/pair_loop_record.h"
#include "pairs/unicode_targets.h"

namespace {

/* The character step's codec, with plain runs made of the kernels of one
 * level. */
template <class Target, kernel_level Level, class Source = Gb18030Source2000>
struct Gb18030ToUnicodeFormCodec
    : WithTargetMark<Target,
                     DirectCodec<read_gb18030_char, Target::output_char, Source::inc_to_ucs4,
                                 Target::ucs4_to_inc, ascii_hex_to_int>> {
    static size_t convert_plain_run(generic_iconv_state *st, const unsigned char *in, size_t left,
                                    unsigned char *out, size_t *outleft,
                                    const PlainRunStops &stops) {
        return Gb18030FixedWidthRun<Target, Level, Source>::convert(st, in, left, out, outleft,
                                                                    stops);
    }
};

template <kernel_level L>
using Gb18030ToUtf16Codec = Gb18030ToUnicodeFormCodec<Utf16Target, L>;
template <kernel_level L>
using Gb18030ToUtf16beCodec = Gb18030ToUnicodeFormCodec<Utf16beTarget, L>;
template <kernel_level L>
using Gb18030ToUtf16leCodec = Gb18030ToUnicodeFormCodec<Utf16leTarget, L>;
template <kernel_level L>
using Gb18030ToUtf32Codec = Gb18030ToUnicodeFormCodec<Utf32Target, L>;
template <kernel_level L>
using Gb18030ToUtf32beCodec = Gb18030ToUnicodeFormCodec<Utf32beTarget, L>;
template <kernel_level L>
using Gb18030ToUtf32leCodec = Gb18030ToUnicodeFormCodec<Utf32leTarget, L>;

template <kernel_level L>
using Gb18030_2022ToUcs4beCodec = Gb18030ToUnicodeFormCodec<Ucs4beTarget, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf16Codec = Gb18030ToUnicodeFormCodec<Utf16Target, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf16beCodec = Gb18030ToUnicodeFormCodec<Utf16beTarget, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf16leCodec = Gb18030ToUnicodeFormCodec<Utf16leTarget, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf32Codec = Gb18030ToUnicodeFormCodec<Utf32Target, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf32beCodec = Gb18030ToUnicodeFormCodec<Utf32beTarget, L, Gb18030Source2022>;
template <kernel_level L>
using Gb18030_2022ToUtf32leCodec = Gb18030ToUnicodeFormCodec<Utf32leTarget, L, Gb18030Source2022>;

}  // namespace

ICV_PAIR_LOOP(gb18030_to_utf16_loop, &gb18030_desc, &utf16_desc, Gb18030ToUtf16Codec, KERNEL_SSE2,
              KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_to_utf16be_loop, &gb18030_desc, &utf16be_desc, Gb18030ToUtf16beCodec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_to_utf16le_loop, &gb18030_desc, &utf16le_desc, Gb18030ToUtf16leCodec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_to_utf32_loop, &gb18030_desc, &utf32_desc, Gb18030ToUtf32Codec, KERNEL_SSE2,
              KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_to_utf32be_loop, &gb18030_desc, &utf32be_desc, Gb18030ToUtf32beCodec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_to_utf32le_loop, &gb18030_desc, &utf32le_desc, Gb18030ToUtf32leCodec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);

/* GB18030-2022: the same loops over the 2022 edition's tables. */
ICV_PAIR_LOOP(gb18030_2022_to_ucs4be_loop, &gb18030_2022_desc, &ucs4be_desc,
              Gb18030_2022ToUcs4beCodec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf16_loop, &gb18030_2022_desc, &utf16_desc, Gb18030_2022ToUtf16Codec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf16be_loop, &gb18030_2022_desc, &utf16be_desc,
              Gb18030_2022ToUtf16beCodec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf16le_loop, &gb18030_2022_desc, &utf16le_desc,
              Gb18030_2022ToUtf16leCodec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf32_loop, &gb18030_2022_desc, &utf32_desc, Gb18030_2022ToUtf32Codec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf32be_loop, &gb18030_2022_desc, &utf32be_desc,
              Gb18030_2022ToUtf32beCodec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
ICV_PAIR_LOOP(gb18030_2022_to_utf32le_loop, &gb18030_2022_desc, &utf32le_desc,
              Gb18030_2022ToUtf32leCodec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
