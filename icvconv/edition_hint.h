/* SPDX-License-Identifier: MIT */
// Hints that name the code set which holds what the one in use cannot: for
// characters beyond the BMP met under GB18030, whose mapping (the 2000
// edition) stops at U+FFFF, GB18030-2022; for codes of GB18030 met under GBK
// or GB2312, the wider code set that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace icvconv {

// "U+20000 needs GB18030-2022" for a value of U+10000-U+10FFFF; "" otherwise.
std::string gb18030_2022_hint(uint32_t code_point);

// The hint for illegal input at `at` (`left` bytes) of the code set
// `from_code` (a canonical name): a four-byte code of 0x90308130-0xE3329A35
// under GB18030 is the 2022 edition's U+10000 up; a code in GB18030's form
// under GBK or GB2312 that a wider code set reads is that one's character
// ("0xA2E3 is U+20AC in GB18030; try -f GB18030"), the wider code set read
// through the conversion modules.  "" for anything else.
std::string illegal_input_hint(std::string_view from_code, const char *at, size_t left);

}  // namespace icvconv
