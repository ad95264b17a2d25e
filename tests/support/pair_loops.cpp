// The test programs' table of pair loops.  The tests bind the GB18030 and
// UCS-4BE descriptors as the module GB18030@UCS-4BE does, and GB18030 and
// UTF-8 as the code-set library does, so a state bound to them converts
// through that pair loop; any other binding, such as a copy of a descriptor,
// converts through the slots.
#include "generic_iconv/pair_loop.h"
#include "modules/GB18030%UCS-4BE/pair_loop.h"
#include "modules/GB18030%UTF-8/pair_loop.h"
#include "modules/UTF-8%GB18030/pair_loop.h"

namespace {
const pair_loop *const test_pair_loops[] = {&gb18030_to_ucs4be_loop, &gb18030_to_utf8_loop,
                                             &utf8_to_gb18030_loop};
}

const pair_loop_table generic_iconv_pair_loops = {test_pair_loops, 3};
