/*
 * The Unicode forms -> GB18030 and GB18030-2022 in the code-set library: the
 * loop of unicode_to_gb18030_run.h over each source's framing and each
 * edition's dense inverse table.  (UTF-8 -> GB18030 is utf8_to_gb18030.cpp,
 * and UCS-4BE -> GB18030 the self-contained module's.)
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

using E2000 = Gb18030Edition2000;
using E2022 = Gb18030Edition2022;

ICV_UNICODE_TO_GB18030_LOOP(utf16_to_gb18030_loop, &utf16_desc, Utf16MarkedSource, E2000);
ICV_UNICODE_TO_GB18030_LOOP(utf32_to_gb18030_loop, &utf32_desc, Utf32MarkedSource, E2000);
ICV_UNICODE_TO_GB18030_LOOP(utf16be_to_gb18030_loop, &utf16be_desc, Utf16Source<true>, E2000);
ICV_UNICODE_TO_GB18030_LOOP(utf16le_to_gb18030_loop, &utf16le_desc, Utf16Source<false>, E2000);
ICV_UNICODE_TO_GB18030_LOOP(utf32be_to_gb18030_loop, &utf32be_desc, Utf32Source<true>, E2000);
ICV_UNICODE_TO_GB18030_LOOP(utf32le_to_gb18030_loop, &utf32le_desc, Utf32Source<false>, E2000);

ICV_UNICODE_TO_GB18030_LOOP(ucs4be_to_gb18030_2022_loop, &ucs4be_desc, Ucs4beSource, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf8_to_gb18030_2022_loop, &utf8_desc, Utf8Source, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf16_to_gb18030_2022_loop, &utf16_desc, Utf16MarkedSource, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf32_to_gb18030_2022_loop, &utf32_desc, Utf32MarkedSource, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf16be_to_gb18030_2022_loop, &utf16be_desc, Utf16Source<true>, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf16le_to_gb18030_2022_loop, &utf16le_desc, Utf16Source<false>,
                            E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf32be_to_gb18030_2022_loop, &utf32be_desc, Utf32Source<true>, E2022);
ICV_UNICODE_TO_GB18030_LOOP(utf32le_to_gb18030_2022_loop, &utf32le_desc, Utf32Source<false>,
                            E2022);
