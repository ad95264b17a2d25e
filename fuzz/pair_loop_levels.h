// Every pair loop the project carries, and for each the hidden table of the
// same loop with its kernels forced to one level.  Programs that link all the
// loops statically (the fuzz targets, the test programs) list them in their
// table of pair loops and reach any level this CPU runs through levels_of.
#pragma once

#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_ucs4be.h"
#include "pairs/gb18030_to_utf16_utf32.h"
#include "pairs/gb18030_to_utf8.h"
#include "pairs/ucs4be_to_gb18030.h"
#include "pairs/unicode_to_gb18030.h"
#include "pairs/utf8_to_gb18030.h"

namespace icvfuzz {

inline const pair_loop *const kAllPairLoops[] = {
    &gb18030_to_ucs4be_loop,          &gb18030_to_utf8_loop,
    &utf8_to_gb18030_loop,            &gb18030_to_fixed_width_loops[0],
    &gb18030_to_fixed_width_loops[1], &gb18030_to_fixed_width_loops[2],
    &gb18030_to_fixed_width_loops[3], &gb18030_to_fixed_width_loops[4],
    &gb18030_to_fixed_width_loops[5], &gb18030_2022_to_utf8_loop,
    &gb18030_2022_to_unicode_loops[0], &gb18030_2022_to_unicode_loops[1],
    &gb18030_2022_to_unicode_loops[2], &gb18030_2022_to_unicode_loops[3],
    &gb18030_2022_to_unicode_loops[4], &gb18030_2022_to_unicode_loops[5],
    &gb18030_2022_to_unicode_loops[6], &ucs4be_to_gb18030_loop,
    &unicode_to_gb18030_loops[0], &unicode_to_gb18030_loops[1],
    &unicode_to_gb18030_loops[2], &unicode_to_gb18030_loops[3],
    &unicode_to_gb18030_loops[4], &unicode_to_gb18030_loops[5],
    &unicode_to_gb18030_2022_loops[6], &unicode_to_gb18030_2022_loops[7],
    &unicode_to_gb18030_2022_loops[0], &unicode_to_gb18030_2022_loops[1],
    &unicode_to_gb18030_2022_loops[2], &unicode_to_gb18030_2022_loops[3],
    &unicode_to_gb18030_2022_loops[4], &unicode_to_gb18030_2022_loops[5],
};
inline constexpr size_t kAllPairLoopCount = sizeof kAllPairLoops / sizeof kAllPairLoops[0];

// The table of levels (indexed by Gb18030Level) of the pair loop `loop`, or
// null: UTF-8 -> GB18030 has one level only, and null is no loop.
inline const pair_loop *levels_of(pair_loop_func loop) {
    if (loop == nullptr) return nullptr;
    if (loop == gb18030_to_ucs4be_loop.convert) return gb18030_to_ucs4be_loop_at_level;
    if (loop == gb18030_to_utf8_loop.convert) return gb18030_to_utf8_loop_at_level;
    for (int form = 0; form < GB18030_FIXED_WIDTH_FORM_COUNT; ++form)
        if (loop == gb18030_to_fixed_width_loops[form].convert)
            return gb18030_to_fixed_width_loops_at_level[form];
    if (loop == gb18030_2022_to_utf8_loop.convert) return gb18030_2022_to_utf8_loop_at_level;
    for (int form = 0; form < GB18030_2022_UNICODE_FORM_COUNT; ++form)
        if (loop == gb18030_2022_to_unicode_loops[form].convert)
            return gb18030_2022_to_unicode_loops_at_level[form];
    return nullptr;
}

}  // namespace icvfuzz
