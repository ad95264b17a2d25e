// SPDX-License-Identifier: MIT
/*
 * UCS-4BE -> GB18030, the pair of the reverse module: the UCS-4BE source and
 * the 2000 edition composed by the template of pairs/unicode_to_gb18030_loop.h.
 */
#include "pairs/ucs4be_to_gb18030.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "pairs/gb18030_editions.h"
#include "pairs/pair_loop_record.h"
#include "pairs/unicode_readers.h"
#include "pairs/unicode_to_gb18030_loop.h"

namespace {

template <kernel_level L>
using Ucs4beToGb18030Codec = UnicodeToGb18030Codec<Ucs4beSource, Gb18030Edition2000, L>;

}  // namespace

ICV_PAIR_LOOP(ucs4be_to_gb18030_loop, &ucs4be_desc, &gb18030_desc, Ucs4beToGb18030Codec,
              KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512);
