// SPDX-License-Identifier: MIT
#include "icvconv/character_name.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "host/codeset_alias.h"
#include "host/codeset_name.h"
#include "icv/icv.hpp"

namespace icvconv {

namespace {

// Finds the code point of one input character and turns it into text for a message, falling back
// to its bytes in hex. describe asks code_point, which tries the Unicode forms decoded by hand
// here and opens a converter to UCS-4BE for other code sets. Bytes that give no single code point
// come back as nullopt, and so does an icv::Error from the converter, so a message can still be
// built. No state is kept between calls.
constexpr std::string_view kUnicode = "UCS-4BE";

std::optional<uint32_t> one_ucs4be_value(std::string_view ucs4) {
    if (ucs4.size() != 4) return std::nullopt;
    uint32_t value = 0;
    for (unsigned char b : ucs4) value = value << 8 | b;
    return value;
}

// The bytes converted to UCS-4BE by the module of the pair, if it has one.
std::optional<uint32_t> code_point_through_ucs4be(const std::filesystem::path &dir,
                                                  const std::string &from, std::string_view bytes) {
    // The comparison ignores case, so a spelling such as ucs-4be, which the exact match in
    // decode_unicode lets through, is read directly here.
    if (icv::codeset_names_equal(from, kUnicode)) return one_ucs4be_value(bytes);
    try {
        (void)dir;  // the library's module directory, which icvconv has set
        icv::Converter to_unicode(std::string(kUnicode), from);
        char buffer[64];
        icv::Result r = to_unicode.convert(bytes, buffer);
        if (!r.ok() || r.read != bytes.size()) return std::nullopt;
        // A converter may hold output back until the flush, so the flush writes behind what
        // convert wrote and the two counts are added. Together they must come to exactly four
        // bytes, one character.
        icv::Result f =
            to_unicode.flush(std::span<char>(buffer + r.written, sizeof buffer - r.written));
        if (!f.ok()) return std::nullopt;
        return one_ucs4be_value(std::string_view(buffer, r.written + f.written));
    } catch (const icv::Error &) {
        return std::nullopt;
    }
}

uint32_t unit(std::string_view bytes, size_t at, size_t size, bool big_endian) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        // Both orders start from the most significant byte: little-endian 34 12 is read from its
        // end, 0x12 and then 0x1234. The caller makes sure that at + size stays within bytes.
        const auto b = static_cast<unsigned char>(bytes[at + (big_endian ? i : size - 1 - i)]);
        value = value << 8 | b;
    }
    return value;
}

std::optional<uint32_t> from_utf8(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > 4) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The lead byte alone gives the length. 0x80 to 0xBF cannot lead and gives 0, which never
    // equals the size, since empty input was refused above.
    const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len != bytes.size()) return std::nullopt;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
    // 4. F0 A0 80 80 goes 0, 0x20, 0x800, 0x20000.
    uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return cp;
}

std::optional<uint32_t> from_utf16(std::string_view bytes, bool big_endian) {
    if (bytes.size() == 2) return unit(bytes, 0, 2, big_endian);
    if (bytes.size() != 4) return std::nullopt;
    const uint32_t high = unit(bytes, 0, 2, big_endian), low = unit(bytes, 2, 2, big_endian);
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    // The range check above keeps these subtractions from wrapping. D840 DC00 gives 0x10000 +
    // (0x40 << 10) + 0 = 0x20000.
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

std::optional<uint32_t> from_utf32(std::string_view bytes, bool big_endian) {
    if (bytes.size() != 4) return std::nullopt;
    return unit(bytes, 0, 4, big_endian);
}

// Whether an input of a form without a suffix is little-endian: it starts
// with a little-endian mark; without one it is big-endian.
bool starts_little_endian(std::string_view input_start, size_t unit_size) {
    // The lengths are spelt out because the four-byte mark contains NULs, where a view made from
    // the pointer alone would end.
    const std::string_view mark =
        unit_size == 2 ? std::string_view("\xFF\xFE", 2) : std::string_view("\xFF\xFE\0\0", 4);
    return input_start.substr(0, unit_size) == mark;
}

// The code point of the bytes of one character of a Unicode form; nullopt
// for other code sets.
std::optional<std::optional<uint32_t>> decode_unicode(const std::string &canonical,
                                                      std::string_view bytes,
                                                      std::string_view input_start) {
    if (canonical == "UTF-8") return from_utf8(bytes);
    if (canonical == "UTF-16BE") return from_utf16(bytes, true);
    if (canonical == "UTF-16LE") return from_utf16(bytes, false);
    if (canonical == "UTF-16") return from_utf16(bytes, !starts_little_endian(input_start, 2));
    if (canonical == "UTF-32BE" || canonical == "UCS-4BE") return from_utf32(bytes, true);
    if (canonical == "UTF-32LE") return from_utf32(bytes, false);
    if (canonical == "UTF-32") return from_utf32(bytes, !starts_little_endian(input_start, 4));
    return std::nullopt;
}

}  // namespace

CharacterNames::CharacterNames(std::filesystem::path module_dir, std::string from)
    : module_dir_(std::move(module_dir)), from_(std::move(from)) {}

std::optional<uint32_t> CharacterNames::code_point(std::string_view bytes,
                                                   std::string_view input_start) const {
    // Only the outer optional is tested: for a Unicode form an empty inner value is returned as it
    // is, and no converter is tried.
    if (auto decoded = decode_unicode(icv::canonical_codeset_name(from_), bytes, input_start))
        return *decoded;
    return code_point_through_ucs4be(module_dir_, from_, bytes);
}

std::string CharacterNames::describe(std::string_view bytes, std::string_view input_start) const {
    char text[16];
    if (std::optional<uint32_t> cp = code_point(bytes, input_start)) {
        // The longest result, U+ with eight digits and the NUL, takes 11 of the 16 bytes.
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
