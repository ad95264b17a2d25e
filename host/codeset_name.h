// Code set names as users give them on the command line.  A name becomes part
// of a module's file name, so only a small safe alphabet is accepted: no name
// can contain a path separator or the "@" that joins the two sides.
#pragma once

#include <string_view>

namespace icv {

// Letters, digits, '.', '_' and '-', not empty, and neither "." nor "..".
bool is_valid_codeset_name(std::string_view name);

// ASCII case-insensitive comparison, for finding "gb18030" as "GB18030".
bool codeset_names_equal(std::string_view a, std::string_view b);

}  // namespace icv
