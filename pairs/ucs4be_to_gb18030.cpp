/*
 * UCS-4BE -> GB18030, the pair of the reverse module: the UCS-4BE source and
 * the 2000 edition composed by the template of pairs/unicode_to_gb18030_loop.h.
 */
#include "pairs/ucs4be_to_gb18030.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "pairs/gb18030_editions.h"
#include "pairs/unicode_readers.h"
#include "pairs/unicode_to_gb18030_loop.h"

namespace {

using Loop = UnicodeToGb18030Loop<Ucs4beSource, Gb18030Edition2000>;

} // namespace

const pair_loop ucs4be_to_gb18030_loop = {&ucs4be_desc, &gb18030_desc, Loop::convert};

const pair_loop ucs4be_to_gb18030_loop_at_level[GB18030_LEVEL_COUNT] = {
    {&ucs4be_desc, &gb18030_desc, Loop::at_level[0]},
    {&ucs4be_desc, &gb18030_desc, Loop::at_level[1]},
    {&ucs4be_desc, &gb18030_desc, Loop::at_level[2]},
    {&ucs4be_desc, &gb18030_desc, Loop::at_level[3]},
};
