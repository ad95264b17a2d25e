// SPDX-License-Identifier: MIT
#include "host/codeset_name.h"

namespace icv {

namespace {

// Checks the form of code set names and compares them, with plain ASCII ranges so that the locale
// has no influence.
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

CodesetNameFault codeset_name_fault(std::string_view name) {
    // "." and ".." consist of allowed characters, so the loop below would let them through.
    if (name.empty() || name == "." || name == "..") return CodesetNameFault::alphabet;
    for (char c : name)
        if (!is_name_char(c)) return CodesetNameFault::alphabet;
    // Tested last: a name that is both too long and badly spelled reports alphabet.
    if (name.size() > kMaxCodesetNameLength) return CodesetNameFault::length;
    return CodesetNameFault::none;
}

bool is_valid_codeset_name(std::string_view name) {
    return codeset_name_fault(name) == CodesetNameFault::none;
}

bool codeset_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace icv
