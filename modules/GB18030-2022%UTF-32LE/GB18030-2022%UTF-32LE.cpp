/*
 * The GB18030-2022 -> UTF-32LE module, over libicv-codesets.so.1.
 */
#include "codesets/codeset_module.h"

ICV_CODESET_MODULE(gb18030_2022, utf32le)
