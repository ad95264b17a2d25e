#include "host/codeset_edition.h"

#include "host/codeset_name.h"

namespace icv {

const std::vector<CodesetEdition> &codeset_editions() {
    static const std::vector<CodesetEdition> editions = {
        {"GB18030", "GB 18030-2000, the Basic Multilingual Plane only"},
        {"GB18030-2022", "GB 18030-2022, all of Unicode (alias CP54936)"},
    };
    return editions;
}

std::string codeset_edition_line(std::string_view canonical) {
    for (const CodesetEdition &e : codeset_editions())
        if (codeset_names_equal(canonical, e.name)) return e.line;
    return "";
}

}  // namespace icv
