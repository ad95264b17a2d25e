/* SPDX-License-Identifier: MIT */
// The registry of code sets (codesets/codesets.def) as the host uses it: for
// each code set the name in module file names, its aliases and the line that
// tells what an edition is.
#pragma once

#include <vector>

namespace icv {

struct RegisteredCodeset {
    const char *name;                   // as in the modules' file names
    std::vector<const char *> aliases;  // in the registry's order
    const char *edition;                // "" for a code set that is no edition
};

// Every code set, in the registry's order.
const std::vector<RegisteredCodeset> &registered_codesets();

}  // namespace icv
