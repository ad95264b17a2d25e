// SPDX-License-Identifier: MIT
// The modules GB18030-2022 <-> UTF-32BE loaded by file name, over the whole
// code space in one call each way: every two-byte code, every four-byte code
// of the BMP range and of the supplementary range, and every Unicode scalar
// value.  What the codes must give is built without the 2022 tables: the 2000
// module GB18030@UCS-4BE for the BMP codes, with the list of edition changes
// (which those tables are derived from) laid over it pair by pair, and U+10000
// up in code order for the supplementary range.  The mapping must then be one-to-one onto all of
// Unicode, and the way back its inverse.  Then supplementary characters in
// each of the other forms, both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "encodings/gb18030_2022_changes.h"
#include "support/loaded_module.h"
#include "support/test_support.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;

constexpr uint32_t kBmpFourByteCodes = 39420;
constexpr uint32_t kSupplementaryFirstIndex = (0x90 - 0x81) * 12600;  // of 0x90308130
constexpr uint32_t kSupplementaryCodes = 0x100000;
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t four_byte_code(uint32_t linear_index) {
    const uint32_t k = linear_index;
    return (0x81 + k / 12600) << 24 | (0x30 + k / 1260 % 10) << 16 | (0x81 + k / 10 % 126) << 8 |
           (0x30 + k % 10);
}

void put_code(Bytes &b, uint32_t code) {
    if (code > 0xFFFF)
        b.insert(b.end(), {(unsigned char)(code >> 24), (unsigned char)(code >> 16)});
    if (code > 0xFF) b.push_back((unsigned char)(code >> 8));
    b.push_back((unsigned char)code);
}

void put_ucs4be(Bytes &b, uint32_t u) {
    b.insert(b.end(), {(unsigned char)(u >> 24), (unsigned char)(u >> 16), (unsigned char)(u >> 8),
                       (unsigned char)u});
}

uint32_t ucs4be_at(const Bytes &b, size_t i) {
    return uint32_t{b[4 * i]} << 24 | uint32_t{b[4 * i + 1]} << 16 | uint32_t{b[4 * i + 2]} << 8 |
           b[4 * i + 3];
}

std::string cp(uint32_t u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
    return buf;
}

std::string code_hex(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(c));
    return buf;
}

// Every multibyte code, in order: two-byte, four-byte BMP, four-byte supplementary.
std::vector<uint32_t> every_multibyte_code() {
    std::vector<uint32_t> codes;
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) codes.push_back(lead << 8 | trail);
    for (uint32_t k = 0; k < kBmpFourByteCodes; ++k) codes.push_back(four_byte_code(k));
    for (uint32_t k = 0; k < kSupplementaryCodes; ++k)
        codes.push_back(four_byte_code(kSupplementaryFirstIndex + k));
    return codes;
}

// What each code must give: the 2000 module's value for BMP codes, each
// listed change swapped in (the two-byte code takes the character, the code
// that held it takes the private-use value it gave up), U+10000 up in order.
std::map<uint32_t, uint32_t> expected_values(const std::vector<uint32_t> &codes) {
    const size_t bmp_codes = codes.size() - kSupplementaryCodes;
    Bytes input;
    for (size_t i = 0; i < bmp_codes; ++i) put_code(input, codes[i]);
    const icvtest::CallResult r =
        icvtest::convert_once(icvtest::gb18030_to_ucs4be(), input, 0, 2 * input.size() + 64);
    EXPECT_EQ(r.consumed, input.size()) << "the 2000 module stops at " << r.consumed;

    std::map<uint32_t, uint32_t> value;
    std::map<uint32_t, uint32_t> code_of;
    for (size_t i = 0; i < bmp_codes && 4 * i + 3 < r.output.size(); ++i) {
        value[codes[i]] = ucs4be_at(r.output, i);
        code_of[ucs4be_at(r.output, i)] = codes[i];
    }
    for (const gb18030_edition_change &c : gb18030_2022_changes) {
        const uint32_t given_up = value[c.two_byte_code];
        const uint32_t former_holder = code_of[c.code_point];
        value[c.two_byte_code] = c.code_point;
        value[former_holder] = given_up;
    }
    for (uint32_t k = 0; k < kSupplementaryCodes; ++k) value[codes[bmp_codes + k]] = 0x10000 + k;
    return value;
}

TEST(Gb2022Modules, EveryCodeAndEveryScalarValueRoundTripThroughUtf32be) {
    const std::vector<uint32_t> codes = every_multibyte_code();
    const std::map<uint32_t, uint32_t> expected = expected_values(codes);

    // One-to-one onto every scalar value past ASCII.
    std::vector<uint32_t> code_of(0x110000, kNone);
    for (const auto &[code, u] : expected) {
        ASSERT_LT(u, 0x110000u) << code_hex(code);
        ASSERT_FALSE(u >= 0xD800 && u <= 0xDFFF) << code_hex(code) << " -> " << cp(u);
        ASSERT_EQ(code_of[u], kNone)
            << cp(u) << " from " << code_hex(code_of[u]) << " and " << code_hex(code);
        code_of[u] = code;
    }
    for (uint32_t u = 0; u < 0x80; ++u) code_of[u] = u;
    for (uint32_t u = 0; u < 0x110000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        ASSERT_NE(code_of[u], kNone) << cp(u) << " has no code";
    }

    // Every code in one call.
    Bytes gb;
    Bytes utf32;
    for (uint32_t code : codes) {
        put_code(gb, code);
        put_ucs4be(utf32, expected.at(code));
    }
    const icvtest::CallResult there = icvtest::convert_once(
        icvtest::module("GB18030-2022@UTF-32BE.so"), gb, 0, utf32.size() + 64);
    EXPECT_EQ(there.result, 0u);
    EXPECT_EQ(there.error, 0);
    EXPECT_EQ(there.consumed, gb.size());
    ASSERT_EQ(there.output.size(), utf32.size());
    size_t wrong = 0;
    for (size_t i = 0; i < codes.size(); ++i)
        if (ucs4be_at(there.output, i) != ucs4be_at(utf32, i) && ++wrong <= 20)
            ADD_FAILURE() << code_hex(codes[i]) << " gives " << cp(ucs4be_at(there.output, i))
                          << ", not " << cp(ucs4be_at(utf32, i));
    EXPECT_EQ(wrong, 0u);

    // Every scalar value in one call, in code point order.
    Bytes values;
    Bytes back;
    for (uint32_t u = 0; u < 0x110000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        put_ucs4be(values, u);
        put_code(back, code_of[u]);
    }
    const icvtest::CallResult home = icvtest::convert_once(
        icvtest::module("UTF-32BE@GB18030-2022.so"), values, 0, back.size() + 64);
    EXPECT_EQ(home.result, 0u);
    EXPECT_EQ(home.error, 0);
    EXPECT_EQ(home.consumed, values.size());
    ASSERT_EQ(home.output.size(), back.size());
    EXPECT_TRUE(home.output == back) << "the way back differs from the inverse of the way there";
}

// Supplementary characters in each form: one code in UCS-4BE and UTF-32, a
// surrogate pair in UTF-16, four bytes in UTF-8; the unsuffixed forms write a
// big-endian mark first and read text without one as big-endian.
TEST(Gb2022Modules, SupplementaryCharactersInEachForm) {
    const unicodetest::Form ucs4be{"UCS-4BE", nullptr, unicodetest::Family::utf32,
                                   false,     false,   "utf-32-be"};
    std::vector<const unicodetest::Form *> forms(std::begin(unicodetest::kForms),
                                                 std::end(unicodetest::kForms));
    forms.push_back(&ucs4be);
    const Bytes gb = icvtest::bytes(
        {'A', 0x95, 0x32, 0x82, 0x36, 0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35, 0xA6, 0xD9});
    const std::vector<uint32_t> values = {'A', 0x20000, 0x10000, 0x10FFFF, 0xFE10};
    for (const unicodetest::Form *form : forms) {
        SCOPED_TRACE(form->name);
        const Bytes text = unicodetest::encode(*form, values);
        const Bytes written = form->marked ? icvtest::cat({unicodetest::mark(*form), text}) : text;
        const icvtest::CallResult there = icvtest::convert_once(
            icvtest::module(std::string("GB18030-2022@") + form->name + ".so"), gb);
        EXPECT_EQ(there.error, 0);
        EXPECT_EQ(hex(there.output), hex(written));
        const icvtest::CallResult back = icvtest::convert_once(
            icvtest::module(std::string(form->name) + "@GB18030-2022.so"), text);
        EXPECT_EQ(back.error, 0);
        EXPECT_EQ(hex(back.output), hex(gb));
    }
}

}  // namespace
