/*
 * The UTF-8 -> GB18030-2022 module, over libicv-codesets.so.1.
 */
#include "codesets/codeset_module.h"

ICV_CODESET_MODULE(utf8, gb18030_2022)
