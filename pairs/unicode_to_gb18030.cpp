/*
 * The Unicode forms -> GB18030 and GB18030-2022 in the code-set library: the
 * loop of unicode_to_gb18030_run.h over each source's framing and each
 * edition's dense inverse table.  (UTF-8 -> GB18030 has a loop of its own,
 * utf8_to_gb18030.cpp, and UCS-4BE -> GB18030 is the self-contained
 * module's.)
 */
#include "pairs/unicode_to_gb18030.h"

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "pairs/gb18030_edition.h"
#include "pairs/unicode_to_gb18030_run.h"

namespace {

template <class Source, class Edition>
constexpr pair_loop loop_from(const encoding_desc *from) {
    return {from, Edition::desc, convert_unicode_to_gb18030<Source, Edition>};
}

using E2000 = Gb18030Edition2000;
using E2022 = Gb18030Edition2022;

} // namespace

const pair_loop unicode_to_gb18030_loops[UNICODE_TO_GB18030_LOOP_COUNT] = {
    loop_from<Utf16MarkedSource, E2000>(&utf16_desc),
    loop_from<Utf32MarkedSource, E2000>(&utf32_desc),
    loop_from<Utf16Source<true>, E2000>(&utf16be_desc),
    loop_from<Utf16Source<false>, E2000>(&utf16le_desc),
    loop_from<Utf32Source<true>, E2000>(&utf32be_desc),
    loop_from<Utf32Source<false>, E2000>(&utf32le_desc),
};

const pair_loop unicode_to_gb18030_2022_loops[UNICODE_TO_GB18030_2022_LOOP_COUNT] = {
    loop_from<Ucs4beSource, E2022>(&ucs4be_desc),
    loop_from<Utf8Source, E2022>(&utf8_desc),
    loop_from<Utf16Source<true>, E2022>(&utf16be_desc),
    loop_from<Utf16Source<false>, E2022>(&utf16le_desc),
    loop_from<Utf32Source<true>, E2022>(&utf32be_desc),
    loop_from<Utf32Source<false>, E2022>(&utf32le_desc),
    loop_from<Utf16MarkedSource, E2022>(&utf16_desc),
    loop_from<Utf32MarkedSource, E2022>(&utf32_desc),
};
