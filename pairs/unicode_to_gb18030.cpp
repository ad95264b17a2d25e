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
#include "pairs/unicode_readers.h"
#include "pairs/unicode_to_gb18030_loop.h"

namespace {

template <class Source, class Edition>
struct Records {
    using Loop = UnicodeToGb18030Loop<Source, Edition>;
    static constexpr pair_loop best(const encoding_desc *from, const encoding_desc *to) {
        return {from, to, Loop::convert};
    }
    static constexpr pair_loop at(const encoding_desc *from, const encoding_desc *to, int level) {
        return {from, to, Loop::at_level[level]};
    }
};

#define ICV_UNICODE_PAIRS(X)                                                                       \
    X(utf8_to_gb18030_loop, Utf8Source, &utf8_desc, Gb18030Edition2000, &gb18030_desc)             \
    X(utf8_to_gb18030_2022_loop, Utf8Source, &utf8_desc, Gb18030Edition2022, &gb18030_2022_desc)   \
    X(utf16_to_gb18030_loop, Utf16Source, &utf16_desc, Gb18030Edition2000, &gb18030_desc)          \
    X(utf16_to_gb18030_2022_loop, Utf16Source, &utf16_desc, Gb18030Edition2022,                    \
      &gb18030_2022_desc)                                                                          \
    X(utf16be_to_gb18030_loop, Utf16beSource, &utf16be_desc, Gb18030Edition2000, &gb18030_desc)    \
    X(utf16be_to_gb18030_2022_loop, Utf16beSource, &utf16be_desc, Gb18030Edition2022,              \
      &gb18030_2022_desc)                                                                          \
    X(utf16le_to_gb18030_loop, Utf16leSource, &utf16le_desc, Gb18030Edition2000, &gb18030_desc)    \
    X(utf16le_to_gb18030_2022_loop, Utf16leSource, &utf16le_desc, Gb18030Edition2022,              \
      &gb18030_2022_desc)                                                                          \
    X(utf32_to_gb18030_loop, Utf32Source, &utf32_desc, Gb18030Edition2000, &gb18030_desc)          \
    X(utf32_to_gb18030_2022_loop, Utf32Source, &utf32_desc, Gb18030Edition2022,                    \
      &gb18030_2022_desc)                                                                          \
    X(utf32be_to_gb18030_loop, Utf32beSource, &utf32be_desc, Gb18030Edition2000, &gb18030_desc)    \
    X(utf32be_to_gb18030_2022_loop, Utf32beSource, &utf32be_desc, Gb18030Edition2022,              \
      &gb18030_2022_desc)                                                                          \
    X(utf32le_to_gb18030_loop, Utf32leSource, &utf32le_desc, Gb18030Edition2000, &gb18030_desc)    \
    X(utf32le_to_gb18030_2022_loop, Utf32leSource, &utf32le_desc, Gb18030Edition2022,              \
      &gb18030_2022_desc)                                                                          \
    X(ucs4be_to_gb18030_2022_loop, Ucs4beSource, &ucs4be_desc, Gb18030Edition2022,                \
      &gb18030_2022_desc)

#define ICV_LEVELS(name, Source, from, Edition, to)                                                \
    const pair_loop name##_at_level[GB18030_LEVEL_COUNT] = {                                       \
        Records<Source, Edition>::at(from, to, 0), Records<Source, Edition>::at(from, to, 1),      \
        Records<Source, Edition>::at(from, to, 2), Records<Source, Edition>::at(from, to, 3)};
ICV_UNICODE_PAIRS(ICV_LEVELS)
#undef ICV_LEVELS

} // namespace

#define ICV_RECORD(name, Source, from, Edition, to)                                                \
    const pair_loop name = Records<Source, Edition>::best(from, to);
ICV_UNICODE_PAIRS(ICV_RECORD)
#undef ICV_RECORD

const pair_loop *unicode_to_gb18030_levels_of(pair_loop_func loop) {
#define ICV_MATCH(name, Source, from, Edition, to)                                                 \
    if (loop != nullptr && loop == name.convert) return name##_at_level;
    ICV_UNICODE_PAIRS(ICV_MATCH)
#undef ICV_MATCH
    return nullptr;
}
