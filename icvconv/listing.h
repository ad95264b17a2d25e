/* SPDX-License-Identifier: MIT */
// The text of icvconv -l: what the modules of a directory convert, in a few
// lines however many modules there are.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace icvconv {

// A conversion as (source, target), under the host's canonical names.
using Conversions = std::set<std::pair<std::string, std::string>>;

// Without from and to: when every code set converts into every one, itself
// included, the code sets with their aliases, one a line; otherwise a line
// per source with the targets it converts to.  With from or to (canonical
// names), the one line of what converts from or into it.  Then the line of
// each edition of GB18030 listed.  "" when nothing converts as asked.
std::string listing_text(const Conversions &conversions, const std::optional<std::string> &from,
                         const std::optional<std::string> &to);

}  // namespace icvconv
