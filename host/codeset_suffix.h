/* SPDX-License-Identifier: MIT */
// The suffixes that iconv(1) and iconv_open(3) users write after a target
// code set name: "NAME//IGNORE", "NAME//TRANSLIT", both, in any order and
// case.
#pragma once

#include <stdexcept>
#include <string>

namespace icv {

struct CodesetSuffixes {
    bool ignore = false;    // drop illegal input and what the target cannot hold
    bool translit = false;  // transliterate what the target cannot hold
};

// A suffix other than those two; the message names it.
class UnknownSuffix : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Cuts the suffixes off name and says which there were.  An empty suffix
// ("NAME//") means nothing; any other throws UnknownSuffix.
CodesetSuffixes split_codeset_suffixes(std::string &name);

}  // namespace icv
