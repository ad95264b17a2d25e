/*
 * The UCS-4BE -> GB18030-2022 module, over libicv-codesets.so.1.
 */
#include "codesets/codeset_module.h"

ICV_CODESET_MODULE(ucs4be, gb18030_2022)
