/*
 * The GB18030 -> UCS-4BE module: the only place that names its encodings.
 */
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/iconv_common_impl.h"

extern "C" ICV_EXPORT void *_icv_open(void) {
    return icv_open_conversion(&gb18030_desc, &ucs4be_desc);
}
