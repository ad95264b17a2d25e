/*
 * The UTF-16 -> GB18030-2022 module, over libicv-codesets.so.1.
 */
#include "codesets/codeset_module.h"

ICV_CODESET_MODULE(utf16, gb18030_2022)
