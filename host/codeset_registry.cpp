// SPDX-License-Identifier: MIT
#include "host/codeset_registry.h"

namespace icv {

// Expands each row of codesets.def into a table entry, once, on first use; member, descriptor and
// pair_loops are dropped.
const std::vector<RegisteredCodeset> &registered_codesets() {
    static const std::vector<RegisteredCodeset> codesets = {
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) \
    {name, aliases, edition},
#define ICV_ALIASES(...) \
    { __VA_ARGS__ }
#include "codesets/codesets.def"
    };
    return codesets;
}

}  // namespace icv
