/* SPDX-License-Identifier: MIT */
/*
 * The benchmark's GB18030 inputs, generated at start-up from a fixed seed so
 * that every run converts the same bytes.
 */
#ifndef BENCH_BENCH_INPUTS_H
#define BENCH_BENCH_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr uint32_t TWO_BYTE_CODES = 23940;   // 0x8140-0xFEFE, 0x7F trail excluded
constexpr uint32_t FOUR_BYTE_CODES = 39420;  // 0x81308130-0x8431A439, the BMP part

// The two-byte code with table index i (lead-byte major), and the four-byte
// code with linear index k, as their bytes.
std::string two_byte_code(uint32_t i);
std::string four_byte_code(uint32_t k);

// Which codes the generators may use: those on which the converters compared
// in the run agree (see icv_bench.cpp).  Indexed like the two functions above.
struct CodeFilter {
    std::vector<bool> two_byte_ok = std::vector<bool>(TWO_BYTE_CODES, true);
    std::vector<bool> four_byte_ok = std::vector<bool>(FOUR_BYTE_CODES, true);
};

struct Input {
    std::string name;   // short name used in benchmark names
    std::string what;   // one-line description
    std::string bytes;  // the GB18030 text
    // Characters by length, for the description of generated inputs.
    size_t ascii = 0, two_byte = 0, four_byte = 0;
};

// (a) documentation-like text: runs of ASCII words and of Chinese, about
//     60 % / 38 % / 2 % one-, two- and four-byte characters;
// (b) Chinese prose: two-byte characters, ASCII punctuation and line breaks;
// (c) pure ASCII text;
// (d) mostly four-byte characters.
// Each is about target_bytes long.
std::vector<Input> generate_inputs(const CodeFilter &filter, size_t target_bytes);

// `count` documentation-like strings of 20 to 200 bytes each.
std::vector<std::string> generate_short_strings(const CodeFilter &filter, size_t count);

}  // namespace bench

#endif
