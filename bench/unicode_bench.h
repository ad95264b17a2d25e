/* SPDX-License-Identifier: MIT */
/*
 * The paired benchmarks of GB18030 <-> UTF-8: the modules GB18030@UTF-8.so
 * and UTF-8@GB18030.so against the C library's iconv and ICU, on the same
 * inputs as the GB18030 -> UCS-4BE benchmarks.
 */
#ifndef BENCH_UNICODE_BENCH_H
#define BENCH_UNICODE_BENCH_H

#include <string>
#include <vector>

#include "bench/bench_inputs.h"

namespace bench {

// Registers utf8_paired/NAME (GB18030 -> UTF-8) and utf8_back_paired/NAME
// (UTF-8 -> GB18030) for each input whose UTF-8 the three converters agree
// on; says on stderr which inputs are left out and why.
void register_utf8_paired(const std::string &module_dir, const std::vector<Input> &inputs);

}  // namespace bench

#endif
