// SPDX-License-Identifier: MIT
// _icv_iconv from GB18030 to UCS-4BE with fuzzer-chosen behaviour words,
// chunking and output room; see iconv_driver.h for the input layout and the
// three passes each input runs.
#include <cstddef>
#include <cstdint>

#include "fuzz/iconv_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const icvfuzz::Config cfg{"gb18030_iconv", icvfuzz::Side::gb18030,
                                     icvfuzz::Side::ucs4be};
    icvfuzz::run_iconv_input(cfg, data, size);
    return 0;
}
