// SPDX-License-Identifier: MIT
#include "icvconv/edition_hint.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "host/codeset_name.h"
#include "icv/icv.hpp"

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

bool is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// The length of the code at b (left bytes) in the form of GBK (0x80 alone)
// or GB18030 (two or four bytes): 1, 2, 4, or 0 for none.
size_t wider_code_length(const unsigned char *b, size_t left) {
    if (b[0] == 0x80) return 1;
    if (left < 2 || !is_lead(b[0])) return 0;
    if (is_trail(b[1])) return 2;
    if (left >= 4 && is_digit(b[1]) && is_lead(b[2]) && is_digit(b[3])) return 4;
    return 0;
}

// The one character that the code set `wider` reads in the bytes, if any.
std::optional<uint32_t> read_as(const char *wider, const unsigned char *code, size_t len) {
    try {
        icv::Converter reader("UTF-32BE", wider);
        char out[8];
        const icv::Result r = reader.convert({reinterpret_cast<const char *>(code), len}, out);
        if (!r.ok() || r.read != len || r.written != 4) return std::nullopt;
        const auto *u = reinterpret_cast<const unsigned char *>(out);
        return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | u[3];
    } catch (const icv::Error &) {
        return std::nullopt;  // no such conversion here
    }
}

// The code sets that hold more of GB18030's codes than `from_code`, narrowest
// first.
std::vector<const char *> wider_code_sets(std::string_view from_code) {
    if (icv::codeset_names_equal(from_code, "GB2312")) return {"GBK", "GB18030", "GB18030-2022"};
    if (icv::codeset_names_equal(from_code, "GBK")) return {"GB18030", "GB18030-2022"};
    return {};
}

std::string wider_code_set_hint(std::string_view from_code, const unsigned char *b, size_t left) {
    const std::vector<const char *> wider = wider_code_sets(from_code);
    const size_t len = wider.empty() || left == 0 ? 0 : wider_code_length(b, left);
    if (len == 0) return "";
    uint32_t code = 0;
    for (size_t i = 0; i < len; ++i) code = code << 8 | b[i];
    for (const char *name : wider) {
        const std::optional<uint32_t> u = read_as(name, b, len);
        if (!u) continue;
        char text[80];
        std::snprintf(text, sizeof text, "0x%0*X is U+%04X in %s; try -f %s",
                      static_cast<int>(2 * len), static_cast<unsigned>(code),
                      static_cast<unsigned>(*u), name, name);
        return text;
    }
    return "";
}

}  // namespace

std::string gb18030_2022_hint(uint32_t code_point) {
    if (code_point < 0x10000 || code_point > 0x10FFFF) return "";
    char text[48];
    std::snprintf(text, sizeof text, "U+%04X needs GB18030-2022",
                  static_cast<unsigned>(code_point));
    return text;
}

std::string illegal_input_hint(std::string_view from_code, const char *at, size_t left) {
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    if (!icv::codeset_names_equal(from_code, "GB18030"))
        return wider_code_set_hint(from_code, b, left);
    if (left < 4) return "";
    if (!is_lead(b[0]) || !is_digit(b[1]) || !is_lead(b[2]) || !is_digit(b[3])) return "";
    const uint32_t code = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    if (code < kFirstSupplementaryCode || code > kLastSupplementaryCode) return "";
    return gb18030_2022_hint(0x10000 + linear_index(code) - linear_index(kFirstSupplementaryCode));
}

}  // namespace icvconv
