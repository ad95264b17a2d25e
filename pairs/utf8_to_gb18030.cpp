/*
 * UTF-8 -> GB18030: the loop of unicode_to_gb18030_run.h over the UTF-8
 * framing and the 2000 edition's dense inverse table (a quarter of the size
 * of the record table, so generated text of many characters stays in the
 * caches).
 */
#include "pairs/utf8_to_gb18030.h"

#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "pairs/gb18030_edition.h"
#include "pairs/unicode_to_gb18030_run.h"

ICV_UNICODE_TO_GB18030_LOOP(utf8_to_gb18030_loop, &utf8_desc, Utf8Source, Gb18030Edition2000);
