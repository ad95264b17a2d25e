// SPDX-License-Identifier: MIT
#include "host/codeset_edition.h"

#include "host/codeset_name.h"
#include "host/codeset_registry.h"

namespace icv {

// Picks the registry rows whose edition text is not empty, once, on first use, and finds a name's
// line among them ignoring case. Aliases are not resolved here, so callers pass the canonical
// name.
const std::vector<CodesetEdition> &codeset_editions() {
    static const std::vector<CodesetEdition> editions = [] {
        std::vector<CodesetEdition> all;
        for (const RegisteredCodeset &c : registered_codesets())
            if (*c.edition != '\0') all.push_back({c.name, c.edition});
        return all;
    }();
    return editions;
}

std::string codeset_edition_line(std::string_view canonical) {
    for (const CodesetEdition &e : codeset_editions())
        if (codeset_names_equal(canonical, e.name)) return e.line;
    return "";
}

}  // namespace icv
