/* SPDX-License-Identifier: MIT */
// How a message names a character of the input: "U+20000" when its code
// point can be found, otherwise by its bytes, "the character F0 A0 80 80".
// The Unicode forms are decoded here, the forms without a suffix in the byte
// order that the start of their input announces; other code sets through
// their module to UCS-4BE, when there is one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace icvconv {

class CharacterNames {
public:
    // Characters of the code set `from`; their code points come from the
    // module FROM@UCS-4BE in module_dir, when there is one.
    CharacterNames(std::filesystem::path module_dir, std::string from);

    // input_start: the first bytes of the input the character is in (up to
    // four), for the byte-order mark of UTF-16 and UTF-32.
    std::string describe(std::string_view bytes, std::string_view input_start = {}) const;
    // The code point of the character, when it can be found.
    std::optional<uint32_t> code_point(std::string_view bytes,
                                       std::string_view input_start = {}) const;

private:
    std::filesystem::path module_dir_;
    std::string from_;
};

}  // namespace icvconv
