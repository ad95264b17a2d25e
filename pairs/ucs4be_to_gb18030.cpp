/*
 * UCS-4BE -> GB18030, the pair of the module UCS-4BE@GB18030: the loop of
 * unicode_to_gb18030_run.h over UCS-4BE's framing and the 2000 edition's
 * dense inverse table.
 */
#include "pairs/ucs4be_to_gb18030.h"

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "pairs/gb18030_edition.h"
#include "pairs/unicode_to_gb18030_run.h"

ICV_UNICODE_TO_GB18030_LOOP(ucs4be_to_gb18030_loop, &ucs4be_desc, Ucs4beSource,
                            Gb18030Edition2000);
