// SPDX-License-Identifier: MIT
/*
 * The pair loops from the Unicode forms to GB18030 and GB18030-2022: each a
 * source (pairs/unicode_readers.h) and an edition (pairs/gb18030_editions.h)
 * put together by the template of pairs/unicode_to_gb18030_loop.h.
 */
#include "pairs/unicode_to_gb18030.h"

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "pairs/gb18030_editions.h"
#include "pairs/pair_loop_record.h"
#include "pairs/unicode_readers.h"
#include "pairs/unicode_to_gb18030_loop.h"

// One list of pairs drives everything here: it is expanded first into a codec alias for each row,
// then into a pair loop record for each row. A row gives the record's name, the source and its
// descriptor, then the edition and its descriptor. The codec takes only the two types and the
// record only the two descriptors, so each row must keep type and descriptor in step. The names
// must also match the list in the header, which declares them for use elsewhere. UCS-4BE has a
// single row, for the 2022 edition, which makes fifteen rows against the header's fifteen names.
#define ICV_UNICODE_PAIRS(X)                                                                     \
    X(utf8_to_gb18030_loop, Utf8Source, &utf8_desc, Gb18030Edition2000, &gb18030_desc)           \
    X(utf8_to_gb18030_2022_loop, Utf8Source, &utf8_desc, Gb18030Edition2022, &gb18030_2022_desc) \
    X(utf16_to_gb18030_loop, Utf16Source, &utf16_desc, Gb18030Edition2000, &gb18030_desc)        \
    X(utf16_to_gb18030_2022_loop, Utf16Source, &utf16_desc, Gb18030Edition2022,                  \
      &gb18030_2022_desc)                                                                        \
    X(utf16be_to_gb18030_loop, Utf16beSource, &utf16be_desc, Gb18030Edition2000, &gb18030_desc)  \
    X(utf16be_to_gb18030_2022_loop, Utf16beSource, &utf16be_desc, Gb18030Edition2022,            \
      &gb18030_2022_desc)                                                                        \
    X(utf16le_to_gb18030_loop, Utf16leSource, &utf16le_desc, Gb18030Edition2000, &gb18030_desc)  \
    X(utf16le_to_gb18030_2022_loop, Utf16leSource, &utf16le_desc, Gb18030Edition2022,            \
      &gb18030_2022_desc)                                                                        \
    X(utf32_to_gb18030_loop, Utf32Source, &utf32_desc, Gb18030Edition2000, &gb18030_desc)        \
    X(utf32_to_gb18030_2022_loop, Utf32Source, &utf32_desc, Gb18030Edition2022,                  \
      &gb18030_2022_desc)                                                                        \
    X(utf32be_to_gb18030_loop, Utf32beSource, &utf32be_desc, Gb18030Edition2000, &gb18030_desc)  \
    X(utf32be_to_gb18030_2022_loop, Utf32beSource, &utf32be_desc, Gb18030Edition2022,            \
      &gb18030_2022_desc)                                                                        \
    X(utf32le_to_gb18030_loop, Utf32leSource, &utf32le_desc, Gb18030Edition2000, &gb18030_desc)  \
    X(utf32le_to_gb18030_2022_loop, Utf32leSource, &utf32le_desc, Gb18030Edition2022,            \
      &gb18030_2022_desc)                                                                        \
    X(ucs4be_to_gb18030_2022_loop, Ucs4beSource, &ucs4be_desc, Gb18030Edition2022,               \
      &gb18030_2022_desc)

namespace {

/* Each pair's codec, named for its record. */
#define ICV_CODEC(record, Source, from, Edition, to) \
    template <kernel_level L>                        \
    using record##_codec = UnicodeToGb18030Codec<Source, Edition, L>;
// The first row becomes utf8_to_gb18030_loop_codec<L>, which stands for
// UnicodeToGb18030Codec<Utf8Source, Gb18030Edition2000, L>. The source and edition are bound here
// and the level is left open, so the record below can name one template and supply several levels.
ICV_UNICODE_PAIRS(ICV_CODEC)
#undef ICV_CODEC

}  // namespace

/* At the scalar, SSE2, AVX2 and AVX-512 levels. */
#define ICV_RECORD(record, Source, from, Edition, to) \
    ICV_PAIR_LOOP(record, from, to, record##_codec, KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
// This expansion stays outside the unnamed namespace because the records are the objects the
// header declares extern "C" with hidden visibility; inside it, the names would belong to that
// namespace instead. It must also follow the aliases, since each row pastes _codec onto its record
// name to find its template.
ICV_UNICODE_PAIRS(ICV_RECORD)
#undef ICV_RECORD
