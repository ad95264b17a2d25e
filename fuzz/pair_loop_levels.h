/* SPDX-License-Identifier: MIT */
// Every pair loop the project carries.  Programs that link all the loops
// statically (the fuzz targets, the test programs) list them in their table
// of pair loops; each loop's record carries its levels, which the engine's
// generic_iconv_at_level runs.
#pragma once

#include "generic_iconv/pair_loop.h"
#include "pairs/gb18030_to_ucs4be.h"
#include "pairs/gb18030_to_utf16_utf32.h"
#include "pairs/gb18030_to_utf8.h"
#include "pairs/gb_code_set_loops.h"
#include "pairs/gbk_gb2312_to_unicode.h"
#include "pairs/unicode_to_unicode.h"
#include "pairs/ucs4be_to_gb18030.h"
#include "pairs/unicode_to_gb18030.h"

namespace icvfuzz {

// Gathers the address of each pair loop into one constant array, which a statically linked program
// hands to the engine together with the count below, as pair_loops_fuzzer.cpp does in
// generic_iconv_pair_loops. Nineteen entries are written out; the rest come from the list macros,
// which apply ICV_LOOP_ADDRESS to each loop name, so the helper must be defined before them and
// carries its own trailing comma. The array holds pointers, not copies. A loop left out would not
// be found by the lookup, and its pair would convert through the slots, so the fuzzer would
// compare the slots with themselves and still pass.
inline const pair_loop *const kAllPairLoops[] = {&gb18030_to_ucs4be_loop,
                                                 &gb18030_to_utf8_loop,
                                                 &gb18030_to_utf16_loop,
                                                 &gb18030_to_utf16be_loop,
                                                 &gb18030_to_utf16le_loop,
                                                 &gb18030_to_utf32_loop,
                                                 &gb18030_to_utf32be_loop,
                                                 &gb18030_to_utf32le_loop,
                                                 &ucs4be_to_gb18030_loop,
                                                 &gb18030_2022_to_utf8_loop,
                                                 &gb18030_2022_to_ucs4be_loop,
                                                 &gb18030_2022_to_utf16_loop,
                                                 &gb18030_2022_to_utf16be_loop,
                                                 &gb18030_2022_to_utf16le_loop,
                                                 &gb18030_2022_to_utf32_loop,
                                                 &gb18030_2022_to_utf32be_loop,
                                                 &gb18030_2022_to_utf32le_loop,
                                                 &gbk_to_utf8_loop,
                                                 &gb2312_to_utf8_loop,
#define ICV_LOOP_ADDRESS(name) &name,
                                                 ICV_UNICODE_TO_GB18030_LOOPS(ICV_LOOP_ADDRESS)
                                                     ICV_GB_CODE_SET_LOOPS(ICV_LOOP_ADDRESS)
    ICV_UNICODE_TO_UNICODE_LOOPS(ICV_LOOP_ADDRESS)
    ICV_GBK_GB2312_TO_UNICODE_LOOPS(ICV_LOOP_ADDRESS)
#undef ICV_LOOP_ADDRESS
};
// Taken from the array's size, so it follows the list macros as they grow: with 8-byte pointers,
// the nineteen written-out entries alone take 152 bytes, and 152 / 8 gives 19. The array has no
// null entry at its end, so a reader needs this count.
inline constexpr size_t kAllPairLoopCount = sizeof kAllPairLoops / sizeof kAllPairLoops[0];

}  // namespace icvfuzz
