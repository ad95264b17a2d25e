/* SPDX-License-Identifier: MIT */
// What the tests of the Unicode forms share: the seven forms, how a test
// lays out their bytes, and what a conversion to UTF-32BE must give for a
// text described as its read units (characters, illegal subsequences, a mark,
// a tail cut by the end of the input), under each illegal-input policy.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "support/test_support.h"

namespace unicodetest {

using icvtest::Bytes;

enum class Family { utf8, utf16, utf32 };

struct Form {
    const char *name;
    const encoding_desc *desc;
    Family family;
    bool little_endian;        // byte order of its text (unsuffixed forms: as written)
    bool marked;               // unsuffixed: writes a mark, honours one when reading
    const char *python_codec;  // Python's codec for the same bytes, without mark
};

inline const Form kUtf8{"UTF-8", &utf8_desc, Family::utf8, false, false, "utf-8"};
inline const Form kUtf16{"UTF-16", &utf16_desc, Family::utf16, false, true, "utf-16-be"};
inline const Form kUtf16be{"UTF-16BE", &utf16be_desc, Family::utf16, false, false, "utf-16-be"};
inline const Form kUtf16le{"UTF-16LE", &utf16le_desc, Family::utf16, true, false, "utf-16-le"};
inline const Form kUtf32{"UTF-32", &utf32_desc, Family::utf32, false, true, "utf-32-be"};
inline const Form kUtf32be{"UTF-32BE", &utf32be_desc, Family::utf32, false, false, "utf-32-be"};
inline const Form kUtf32le{"UTF-32LE", &utf32le_desc, Family::utf32, true, false, "utf-32-le"};
inline const Form *const kForms[] = {&kUtf8,  &kUtf16,   &kUtf16be, &kUtf16le,
                                     &kUtf32, &kUtf32be, &kUtf32le};

// The same form read in the other byte order (for text after a
// little-endian mark).
inline Form little_endian(const Form &f) {
    Form le = f;
    le.little_endian = true;
    return le;
}

inline size_t unit_size(const Form &f) {
    return f.family == Family::utf8 ? 1 : f.family == Family::utf16 ? 2 : 4;
}

// Code units laid out in the form's byte order.
inline Bytes unit_bytes(const Form &f, const std::vector<uint32_t> &units) {
    const size_t n = unit_size(f);
    Bytes out;
    for (uint32_t u : units)
        for (size_t i = 0; i < n; ++i) {
            const size_t shift = 8 * (f.little_endian ? i : n - 1 - i);
            out.push_back(static_cast<unsigned char>(u >> shift));
        }
    return out;
}

// The code units of one scalar value.
inline std::vector<uint32_t> units_of(const Form &f, uint32_t cp) {
    switch (f.family) {
    case Family::utf32: return {cp};
    case Family::utf16:
        if (cp < 0x10000) return {cp};
        return {0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + (cp & 0x3FF)};
    case Family::utf8: break;
    }
    if (cp < 0x80) return {cp};
    if (cp < 0x800) return {0xC0 | cp >> 6, 0x80 | (cp & 0x3F)};
    if (cp < 0x10000) return {0xE0 | cp >> 12, 0x80 | (cp >> 6 & 0x3F), 0x80 | (cp & 0x3F)};
    return {0xF0 | cp >> 18, 0x80 | (cp >> 12 & 0x3F), 0x80 | (cp >> 6 & 0x3F), 0x80 | (cp & 0x3F)};
}

// Scalar values in the form, without a mark.
inline Bytes encode(const Form &f, const std::vector<uint32_t> &cps) {
    Bytes out;
    for (uint32_t cp : cps) {
        const Bytes one = unit_bytes(f, units_of(f, cp));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The mark: U+FEFF in the form's byte order.
inline Bytes mark(const Form &f) { return unit_bytes(f, {0xFEFF}); }

// ---------------------------------------------------------------------------
// A text as its reader must see it

struct Unit {
    enum Kind { character, illegal, cut, mark } kind;
    uint32_t cp;  // character only
    Bytes bytes;
};

using Text = std::vector<Unit>;

inline Bytes bytes_of(const Text &t) {
    Bytes out;
    for (const Unit &u : t) out.insert(out.end(), u.bytes.begin(), u.bytes.end());
    return out;
}

// What a conversion of the text to UTF-32BE must give in one call with ample
// room: escapes, replacements and characters as big-endian code points.
struct Expected {
    Bytes out;
    size_t consumed = 0;
    int error = 0;  // 0: success
};

inline Expected expected_utf32be(const Text &t, uint32_t flags) {
    Expected e;
    auto put = [&](uint32_t cp) {
        const Bytes b = icvtest::ucs4be({cp});
        e.out.insert(e.out.end(), b.begin(), b.end());
    };
    for (const Unit &u : t) {
        if (u.kind == Unit::cut) {
            e.error = EINVAL;
            break;
        }
        if (u.kind == Unit::character) put(u.cp);
        if (u.kind == Unit::illegal) {
            if (flags & FLAG_ILLEGAL_DISCARD) {
            } else if (flags & FLAG_ILLEGAL_REPLACE) {
                put(0xFFFD);
            } else if (flags & FLAG_ILLEGAL_HEX) {
                static const char digits[] = "0123456789ABCDEF";
                for (unsigned char b : u.bytes)
                    for (uint32_t c : {uint32_t{'I'}, uint32_t{'L'}, uint32_t{'-'}, uint32_t{'-'},
                                       uint32_t(digits[b >> 4]), uint32_t(digits[b & 15])})
                        put(c);
            } else {
                e.error = EILSEQ;
                break;
            }
        }
        e.consumed += u.bytes.size();
    }
    return e;
}

// The illegal-input policies: stop, discard, replace, escape.
inline constexpr uint32_t kPolicies[] = {0, FLAG_ILLEGAL_DISCARD, FLAG_ILLEGAL_REPLACE,
                                         FLAG_ILLEGAL_HEX};

inline std::string policy_name(uint32_t flags) {
    switch (flags) {
    case 0: return "stop";
    case FLAG_ILLEGAL_DISCARD: return "discard";
    case FLAG_ILLEGAL_REPLACE: return "replace";
    case FLAG_ILLEGAL_HEX: return "escape";
    }
    return "flags " + std::to_string(flags);
}

// The UTF-32BE target as a record of its own, so that a UTF-32BE source is
// converted like any other and not copied code for code.
inline const encoding_desc kUtf32beTarget = utf32be_desc;

// One conversion of input from a form to UTF-32BE through the engine's slot
// path, in one call with ample room.
inline icvtest::CallResult to_utf32be(const encoding_desc *from, const Bytes &input,
                                      uint32_t flags) {
    generic_iconv_state *st = icvtest::open_state(from, &kUtf32beTarget, flags);
    icvtest::CallResult r = icvtest::engine_call(st, input, 96 * input.size() + 16);
    icvtest::close_state(st);
    return r;
}

}  // namespace unicodetest
