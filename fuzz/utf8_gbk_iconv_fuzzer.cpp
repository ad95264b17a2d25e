// SPDX-License-Identifier: MIT
// _icv_iconv from UTF-8 to GBK: the direction of GBK <-> UTF-8 in which
// characters can be non-identical, and in which escapes in the input are
// restored to raw bytes.  Same input layout and passes as the other
// _icv_iconv targets (iconv_driver.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/iconv_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const icvfuzz::Config cfg{"utf8_gbk_iconv", icvfuzz::Side::utf8, icvfuzz::Side::gbk};
    icvfuzz::run_iconv_input(cfg, data, size);
    return 0;
}
