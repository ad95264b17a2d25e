/*
 * The UTF-32 -> GB18030-2022 module, over libicv-codesets.so.1.
 */
#include "codesets/codeset_module.h"

ICV_CODESET_MODULE(utf32, gb18030_2022)
