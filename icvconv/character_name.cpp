#include "icvconv/character_name.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "host/codeset_name.h"
#include "host/conversion.h"

namespace icvconv {

namespace {

constexpr std::string_view kUnicode = "UCS-4BE";

std::optional<uint32_t> one_ucs4be_value(std::string_view ucs4) {
    if (ucs4.size() != 4) return std::nullopt;
    uint32_t value = 0;
    for (unsigned char b : ucs4) value = value << 8 | b;
    return value;
}

// The bytes converted to UCS-4BE by the module of the pair, if it has one.
std::optional<uint32_t> code_point_through_ucs4be(const std::filesystem::path &dir, const std::string &from,
                                   std::string_view bytes) {
    if (icv::codeset_names_equal(from, kUnicode)) return one_ucs4be_value(bytes);
    try {
        icv::Conversion to_unicode = icv::Conversion::open(dir, from, kUnicode);
        char buffer[64];
        const char *in = bytes.data();
        size_t in_left = bytes.size();
        char *out = buffer;
        size_t out_left = sizeof buffer;
        if (to_unicode.convert(&in, &in_left, &out, &out_left) == static_cast<size_t>(-1) ||
            in_left != 0 || to_unicode.flush(&out, &out_left) == static_cast<size_t>(-1))
            return std::nullopt;
        return one_ucs4be_value(std::string_view(buffer, sizeof buffer - out_left));
    } catch (const icv::HostError &) {
        return std::nullopt;
    }
}

}  // namespace

CharacterNames::CharacterNames(std::filesystem::path module_dir, std::string from)
    : module_dir_(std::move(module_dir)), from_(std::move(from)) {}

std::optional<uint32_t> CharacterNames::code_point(std::string_view bytes) const {
    return code_point_through_ucs4be(module_dir_, from_, bytes);
}

std::string CharacterNames::describe(std::string_view bytes) const {
    char text[16];
    if (std::optional<uint32_t> cp = code_point(bytes)) {
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(*cp));
        return text;
    }
    std::string shown = "the character";
    for (unsigned char b : bytes) {
        std::snprintf(text, sizeof text, " %02X", b);
        shown += text;
    }
    return shown;
}

}  // namespace icvconv
