/* SPDX-License-Identifier: MIT */
// The editions of GB18030 that the modules carry under two names, each told
// in one line for listings and help texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icv {

struct CodesetEdition {
    const char *name;  // as in the modules' file names
    const char *line;  // what the edition is, in one line
};

// Every code set with an edition line in the registry (codesets/codesets.def),
// in its order: the 2000 edition first.
const std::vector<CodesetEdition> &codeset_editions();

// The line of a canonical name that is an edition; "" for other names.
std::string codeset_edition_line(std::string_view canonical);

}  // namespace icv
