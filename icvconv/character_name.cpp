#include "icvconv/character_name.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "host/codeset_name.h"
#include "icv/icv.hpp"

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
        (void)dir;  // the library's module directory, which icvconv has set
        icv::Converter to_unicode(std::string(kUnicode), from);
        char buffer[64];
        icv::Result r = to_unicode.convert(bytes, buffer);
        if (!r.ok() || r.read != bytes.size()) return std::nullopt;
        icv::Result f = to_unicode.flush(std::span<char>(buffer + r.written, sizeof buffer - r.written));
        if (!f.ok()) return std::nullopt;
        return one_ucs4be_value(std::string_view(buffer, r.written + f.written));
    } catch (const icv::Error &) {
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
