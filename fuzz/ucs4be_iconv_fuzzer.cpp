// SPDX-License-Identifier: MIT
// _icv_iconv from UCS-4BE to GB18030: the direction in which characters can
// be non-identical (beyond U+FFFF), and in which "IL--"/"NI--" escapes in the
// input are restored to raw GB18030 bytes.  Same input layout and passes as
// the GB18030 -> UCS-4BE target (iconv_driver.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/iconv_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const icvfuzz::Config cfg{"ucs4be_iconv", icvfuzz::Side::ucs4be, icvfuzz::Side::gb18030};
    icvfuzz::run_iconv_input(cfg, data, size);
    return 0;
}
