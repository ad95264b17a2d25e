/*
 * The UCS-4BE -> GB18030 module: the same engine and descriptors bound the
 * other way round, so that text converted to UCS-4BE can come back and the
 * escapes it carries can be restored into the original bytes.
 */
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/iconv_common_impl.h"

extern "C" ICV_EXPORT void *_icv_open(void) {
    return icv_open_conversion(&ucs4be_desc, &gb18030_desc);
}
