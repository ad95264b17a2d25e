/* SPDX-License-Identifier: MIT */
// Other names of the code sets, and the closest known name to a mistyped one.
//
// The aliases are the registry's (codesets/codesets.def): each names the code
// set the modules carry in their file names.  Names compare without regard to
// ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icv {

// The name the modules use for `name`: the table's name for an alias, the
// name itself otherwise.
std::string canonical_codeset_name(std::string_view name);

// The aliases of a canonical name, in table order; none for others.
std::vector<std::string> codeset_aliases(std::string_view canonical);

// "UCS-4BE (UCS-4, UCS4, UCS4BE)": a canonical name and its aliases.
std::string codeset_name_with_aliases(const std::string &canonical);

// Of the canonical names `known`, the one that `name` or one of its aliases
// is closest to, ignoring case, when near enough to be a slip; "" otherwise.
std::string closest_codeset_name(std::string_view name, const std::vector<std::string> &known);

}  // namespace icv
