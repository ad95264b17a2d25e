// SPDX-License-Identifier: MIT
#include "host/codeset_suffix.h"

#include <string_view>

#include "host/codeset_name.h"

namespace icv {

// Cuts the name at its first "//" and reads the rest piece by piece. "UTF-8//ignore//" gives
// "ignore", then an empty piece that is skipped, and leaves "UTF-8".
CodesetSuffixes split_codeset_suffixes(std::string &name) {
    CodesetSuffixes found;
    const size_t cut = name.find("//");
    if (cut == std::string::npos) return found;
    std::string_view rest = std::string_view(name).substr(cut);
    while (!rest.empty()) {
        // Safe to cut two characters: rest begins with "//" on each pass.
        rest.remove_prefix(2);  // "//"
        const size_t next = rest.find("//");
        const std::string_view suffix = rest.substr(0, next);
        if (codeset_names_equal(suffix, "IGNORE")) {
            found.ignore = true;
        } else if (codeset_names_equal(suffix, "TRANSLIT")) {
            found.translit = true;
        } else if (!suffix.empty()) {
            throw UnknownSuffix("unknown suffix '//" + std::string(suffix) + "' in '" + name +
                                "' (//IGNORE or //TRANSLIT)");
        }
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    // Shortened only after the loop, since rest points into name and an unknown suffix must leave
    // it unchanged.
    name.resize(cut);
    return found;
}

}  // namespace icv
