#include "icvconv/edition_hint.h"

#include <cstdio>

#include "host/codeset_name.h"

namespace icvconv {

namespace {

constexpr uint32_t kFirstSupplementaryCode = 0x90308130;
constexpr uint32_t kLastSupplementaryCode = 0xE3329A35;

bool is_digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The four-byte codes in order: 10 * 126 * 10 of them for each first byte.
uint32_t linear_index(uint32_t code) {
    return (((code >> 24) - 0x81) * 10 + ((code >> 16 & 0xFF) - 0x30)) * 1260 +
           ((code >> 8 & 0xFF) - 0x81) * 10 + ((code & 0xFF) - 0x30);
}

}  // namespace

std::string gb18030_2022_hint(uint32_t code_point) {
    if (code_point < 0x10000 || code_point > 0x10FFFF) return "";
    char text[48];
    std::snprintf(text, sizeof text, "U+%04X needs GB18030-2022", static_cast<unsigned>(code_point));
    return text;
}

std::string illegal_input_hint(std::string_view from_code, const char *at, size_t left) {
    if (!icv::codeset_names_equal(from_code, "GB18030") || left < 4) return "";
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    if (!is_lead(b[0]) || !is_digit(b[1]) || !is_lead(b[2]) || !is_digit(b[3])) return "";
    const uint32_t code = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    if (code < kFirstSupplementaryCode || code > kLastSupplementaryCode) return "";
    return gb18030_2022_hint(0x10000 + linear_index(code) - linear_index(kFirstSupplementaryCode));
}

}  // namespace icvconv
