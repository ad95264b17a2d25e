/* SPDX-License-Identifier: MIT */
// Code set names as users give them on the command line.  A name becomes part
// of a module's file name, so only a small safe alphabet is accepted: no name
// can contain a path separator or the "@" that joins the two sides.
#pragma once

#include <cstddef>
#include <string_view>

namespace icv {

// The longest name accepted: two of them, "@" and ".so" fit in a file name of
// 255 bytes.
inline constexpr size_t kMaxCodesetNameLength = 120;

// Why a name is refused.
enum class CodesetNameFault {
    none,
    alphabet,  // empty, "." or "..", or a character outside the alphabet
    length,    // longer than kMaxCodesetNameLength
};

CodesetNameFault codeset_name_fault(std::string_view name);

// Letters, digits, '.', '_' and '-', not empty, neither "." nor "..", and at
// most kMaxCodesetNameLength characters.
bool is_valid_codeset_name(std::string_view name);

// ASCII case-insensitive comparison, for finding "gb18030" as "GB18030".
bool codeset_names_equal(std::string_view a, std::string_view b);

}  // namespace icv
