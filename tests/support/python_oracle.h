/* SPDX-License-Identifier: MIT */
// Python's codecs as data oracles: a script in tests/data writes what Python
// makes of an input (or of every code) to its standard output, and a test
// compares that with the conversion's own answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/call_result.h"

namespace icvtest {

// The standard output of `python3 tests/data/<script> <args>`.  A machine
// without python3, a script that cannot be started or one that fails is a
// test failure that says which; the result is then empty.
std::optional<Bytes> run_python_oracle(const std::string &script, const std::string &args = "");

// A dump of 32-bit big-endian words, as values; a short tail is dropped.
std::vector<uint32_t> be_words(const Bytes &dump);

}  // namespace icvtest
