// SPDX-License-Identifier: MIT
// _icv_iconv from GBK to UTF-8, a pair composed of two code sets' reader and
// writer with no pair loop, through its module binding over the code-set
// record; see iconv_driver.h for the input layout and the three passes each
// input runs.
#include <cstddef>
#include <cstdint>

#include "fuzz/iconv_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const icvfuzz::Config cfg{"gbk_utf8_iconv", icvfuzz::Side::gbk, icvfuzz::Side::utf8};
    icvfuzz::run_iconv_input(cfg, data, size);
    return 0;
}
