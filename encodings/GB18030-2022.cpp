// SPDX-License-Identifier: MIT
/*
 * The GB18030-2022 descriptor.  Everything but the mapping is GB18030's; the
 * mapping functions are inline in GB18030-2022.h.
 */
#include "encodings/GB18030-2022.h"

extern "C" ICV_EXPORT constinit const encoding_desc gb18030_2022_desc =
    gb18030_edition_desc(gb18030_2022_inc_to_ucs4, ucs4_to_gb18030_2022_inc);
