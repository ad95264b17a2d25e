// SPDX-License-Identifier: MIT
// GBK and GB2312 through the engine: how their readers frame bytes and where
// illegal input starts and ends, what each writes, how they sit inside
// GB18030 (the codes GBK lacks, counted by kind), and the round trips
// between them and the editions of GB18030.  Code-by-code agreement with the
// peers is chinese_code_sets_test.cpp's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-8.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::kFail;

CallResult convert(const encoding_desc *from, const encoding_desc *to, const Bytes &input,
                   uint32_t flags = 0, size_t room = 0) {
    generic_iconv_state *st = icvtest::open_state(from, to, flags);
    const CallResult r = icvtest::engine_call(st, input, room != 0 ? room : 8 * input.size() + 16);
    icvtest::close_state(st);
    return r;
}

// The two-byte code of every index of gbk_unicode_tab, in its order.
std::vector<uint32_t> two_byte_codes() {
    std::vector<uint32_t> codes;
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) codes.push_back(lead << 8 | trail);
    return codes;
}

uint32_t decode_code(const encoding_desc &desc, uint32_t code) {
    uint32_t u = 0;
    size_t len = 0;
    return desc.inc_to_ucs4(&u, &len, code) == 4 ? u : 0xFFFFFFFFu;
}

void append_code(Bytes &out, uint32_t code) {
    unsigned char mb[4];
    const size_t len = inc_to_mb(code, mb);
    out.insert(out.end(), mb, mb + len);
}

// ---------------------------------------------------------------------------
// Reading: where a character ends, and what illegal input takes

struct ReadCase {
    const char *what;
    Bytes input;
    std::string hex_escaped;  // the UTF-8 output under FLAG_ILLEGAL_HEX
    size_t stop;              // where a call without a policy stops
    int error;                // and with which error (0: it converts all)
};

void check_reading(const encoding_desc *desc, const std::vector<ReadCase> &cases) {
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Escaped, illegal input goes; an incomplete end stays.
        const CallResult escaped = convert(desc, &utf8_desc, c.input, FLAG_ILLEGAL_HEX);
        EXPECT_EQ(escaped.result == kFail ? escaped.error : 0, c.error == EINVAL ? EINVAL : 0)
            << escaped;
        EXPECT_EQ(escaped.consumed, c.error == EINVAL ? c.stop : c.input.size());
        EXPECT_EQ(std::string(escaped.output.begin(), escaped.output.end()), c.hex_escaped);
        const CallResult plain = convert(desc, &utf8_desc, c.input);
        EXPECT_EQ(plain.consumed, c.stop) << plain;
        EXPECT_EQ(plain.result == kFail ? plain.error : 0, c.error) << plain;
    }
}

TEST(GbkReader, FramesOneOrTwoBytesAndRefusesTheRest) {
    check_reading(
        &gbk_desc,
        {
            {"ASCII", bytes_of("A~"), "A~", 2, 0},
            {"0x80 is the euro sign", bytes({0x80}), "\xE2\x82\xAC", 1, 0},
            {"a two-byte code", bytes({0xB0, 0xA1, 0x81, 0x40, 0xFE, 0x4F}),
             "\xE5\x95\x8A\xE4\xB8\x82\xEF\xA8\xA9", 6, 0},
            {"0xFF starts nothing", bytes({0xFF, 0x41}), "IL--FFA", 0, EILSEQ},
            {"a lead byte before ASCII is one bad byte", bytes({0x81, 0x30, 0x41}), "IL--810A", 0,
             EILSEQ},
            {"before DEL", bytes({0x81, 0x7F}), "IL--81\x7F", 0, EILSEQ},
            {"before 0xFF", bytes({0x81, 0xFF}), "IL--81IL--FF", 0, EILSEQ},
            {"a four-byte GB18030 code is no character", bytes({0x81, 0x30, 0x81, 0x30}),
             "IL--810IL--810", 0, EILSEQ},
            {"a code GB18030 added: both bytes", bytes({0x41, 0xA2, 0xE3, 0x42}), "AIL--A2IL--E3B",
             1, EILSEQ},
            {"a user-defined code: both bytes", bytes({0xAA, 0xA1}), "IL--AAIL--A1", 0, EILSEQ},
            {"the input ends after a lead byte", bytes({0x41, 0xB0}), "A", 1, EINVAL},
        });
}

TEST(Gb2312Reader, FramesTheEucRowsAndRefusesTheRest) {
    check_reading(
        &gb2312_desc,
        {
            {"ASCII", bytes_of("A~"), "A~", 2, 0},
            {"a code of each level", bytes({0xB0, 0xA1, 0xD8, 0xA1}), "\xE5\x95\x8A\xE4\xBA\x8D", 4,
             0},
            {"GB2312's own middle dot and bar", bytes({0xA1, 0xA4, 0xA1, 0xAA}),
             "\xE3\x83\xBB\xE2\x80\x95", 4, 0},
            {"0x80 is no character", bytes({0x80}), "IL--80", 0, EILSEQ},
            {"0xA0 starts nothing", bytes({0xA0, 0xA1, 0xA1}), "IL--A0\xE3\x80\x80", 0, EILSEQ},
            {"a GBK lead byte is one bad byte", bytes({0x81, 0x40}), "IL--81@", 0, EILSEQ},
            {"a first byte before a GBK trail byte", bytes({0xB0, 0x40}), "IL--B0@", 0, EILSEQ},
            {"an empty code of a row: both bytes", bytes({0xD7, 0xFA}), "IL--D7IL--FA", 0, EILSEQ},
            {"an empty row: both bytes", bytes({0xAA, 0xA1}), "IL--AAIL--A1", 0, EILSEQ},
            {"the input ends after a first byte", bytes({0xB0}), "", 0, EINVAL},
        });
}

// ---------------------------------------------------------------------------
// Writing

struct WriteCase {
    uint32_t code_point;
    Bytes gbk;     // empty: GBK cannot hold it
    Bytes gb2312;  // likewise
};

TEST(GbkGb2312Writer, WritesWhatEachHoldsAndReplacesTheRest) {
    const WriteCase cases[] = {
        {0x41, bytes({0x41}), bytes({0x41})},
        {0x20AC, bytes({0x80}), {}},        // GB18030 writes 0xA2E3
        {0x00B7, bytes({0xA1, 0xA4}), {}},  // GB2312's 0xA1A4 is U+30FB
        {0x30FB, {}, bytes({0xA1, 0xA4})},
        {0x2014, bytes({0xA1, 0xAA}), {}},
        {0x2015, bytes({0xA8, 0x44}), bytes({0xA1, 0xAA})},
        {0x554A, bytes({0xB0, 0xA1}), bytes({0xB0, 0xA1})},
        {0x4E02, bytes({0x81, 0x40}), {}},
        {0x01F9, {}, {}},  // GB18030's 0xA8BF
        {0xE000, {}, {}},  // GB18030's user-defined 0xAAA1
        {0x0080, {}, {}},  // GB18030's 0x81308130
        {0x20000, {}, {}},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.code_point);
        const Bytes input = icvtest::ucs4be({0x5B, c.code_point, 0x5D});
        for (const auto &[desc, expected] :
             {std::pair{&gbk_desc, c.gbk}, std::pair{&gb2312_desc, c.gb2312}}) {
            const CallResult r = convert(&ucs4be_desc, desc, input);
            const bool held = !expected.empty();
            EXPECT_EQ(r.result, held ? 0u : 1u) << "the count of characters the target cannot hold";
            EXPECT_EQ(
                hex(r.output),
                hex(icvtest::cat({bytes({0x5B}), held ? expected : bytes({0x3F}), bytes({0x5D})})));
        }
    }
}

// Without room for the whole of a two-byte code nothing of it is written.
TEST(GbkGb2312Writer, TwoByteCodesAreWrittenWhole) {
    for (const encoding_desc *desc : {&gbk_desc, &gb2312_desc}) {
        const CallResult r = convert(&utf8_desc, desc, bytes_of("A\xE5\x95\x8A"), 0, 2);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, E2BIG);
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(hex(r.output), "41");
    }
}

// ---------------------------------------------------------------------------
// Inside GB18030

// Every code of GBK has GB18030's value; GB18030's two-byte codes that GBK
// lacks are 1894 in the user-defined areas, 174 other private-use codes and
// 81 standard characters.  Every code of GB2312 is GBK's but the two whose
// characters it maps otherwise.
TEST(GbkGb2312InGb18030, CodesAndValues) {
    size_t gbk = 0, user_defined = 0, other_private = 0, standard = 0, gb2312 = 0;
    std::vector<uint32_t> gb2312_own;
    for (uint32_t code : two_byte_codes()) {
        const uint32_t in_gb18030 = decode_code(gb18030_desc, code);
        const uint32_t in_gbk = decode_code(gbk_desc, code);
        const uint32_t in_gb2312 = decode_code(gb2312_desc, code);
        const unsigned lead = code >> 8, trail = code & 0xFF;
        if (in_gbk != 0xFFFFFFFFu) {
            ++gbk;
            EXPECT_EQ(in_gbk, in_gb18030) << std::hex << code;
        } else if ((lead >= 0xAA && lead <= 0xAF && trail >= 0xA1) ||
                   (lead >= 0xF8 && trail >= 0xA1) ||
                   (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0)) {
            ++user_defined;
        } else if (in_gb18030 >= 0xE000 && in_gb18030 <= 0xF8FF) {
            ++other_private;
        } else {
            ++standard;
        }
        if (in_gb2312 != 0xFFFFFFFFu) {
            ++gb2312;
            if (in_gb2312 != in_gbk) gb2312_own.push_back(code);
        }
    }
    EXPECT_EQ(gbk, 21791u);
    EXPECT_EQ(user_defined, 1894u);
    EXPECT_EQ(other_private, 174u);
    EXPECT_EQ(standard, 81u);
    EXPECT_EQ(gb2312, 7445u);
    EXPECT_EQ(gb2312_own, (std::vector<uint32_t>{0xA1A4, 0xA1AA}));
}

// ---------------------------------------------------------------------------
// Round trips

// All of GBK, one code after another, and the same text with GB18030's
// euro sign 0xA2E3 in place of 0x80.
struct GbkText {
    Bytes gbk;
    Bytes gb18030;
};

GbkText every_gbk_code() {
    GbkText t;
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x01; c <= 0x80; ++c) codes.push_back(c);
    for (uint32_t code : two_byte_codes())
        if (decode_code(gbk_desc, code) != 0xFFFFFFFFu) codes.push_back(code);
    for (uint32_t code : codes) {
        append_code(t.gbk, code);
        append_code(t.gb18030, code == 0x80 ? 0xA2E3 : code);
    }
    return t;
}

// GBK -> GB18030-2022 keeps every code but 0x80, and back again it is the
// same text.
TEST(GbkRoundTrip, ThroughGb18030_2022IsTheIdentity) {
    const GbkText t = every_gbk_code();
    const CallResult there = convert(&gbk_desc, &gb18030_2022_desc, t.gbk);
    ASSERT_EQ(there.result, 0u) << there.error;
    ASSERT_EQ(there.consumed, t.gbk.size());
    EXPECT_TRUE(there.output == t.gb18030) << "GB18030-2022 holds GBK's codes";
    const CallResult back = convert(&gb18030_2022_desc, &gbk_desc, there.output);
    ASSERT_EQ(back.result, 0u) << back.error;
    EXPECT_TRUE(back.output == t.gbk);
}

// GB2312 -> GBK -> GB2312 is the identity for all but 0xA1A4, whose U+30FB
// GBK cannot hold and which comes back as "?".  (0xA1AA, U+2015, is 0xA844
// in GBK.)
TEST(Gb2312RoundTrip, ThroughGbk) {
    Bytes gb2312, expected;
    for (uint32_t code : two_byte_codes()) {
        if (decode_code(gb2312_desc, code) == 0xFFFFFFFFu) continue;
        append_code(gb2312, code);
        append_code(expected, code == 0xA1A4 ? 0x3F : code);
    }
    const CallResult there = convert(&gb2312_desc, &gbk_desc, gb2312);
    EXPECT_EQ(there.result, 1u) << "U+30FB in GBK";
    const CallResult back = convert(&gbk_desc, &gb2312_desc, there.output);
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(hex(back.output), hex(expected));
}

// Every code of the 2000 edition read as GB18030 and written as
// GB18030-2022 reads back as the same text: the 2022 bytes differ from the
// 2000 ones exactly in the codes whose character moved between the editions
// (docs/gb18030-editions.md), never in the text.
TEST(Gb18030RoundTrip, ThroughGb18030_2022KeepsTheText) {
    Bytes gb18030;
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x01; c < 0x80; ++c) codes.push_back(c);
    for (uint32_t code : two_byte_codes()) codes.push_back(code);
    for (uint32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k)
        codes.push_back(gb4_code_of_linear_index(k));
    for (uint32_t code : codes) append_code(gb18030, code);

    const CallResult text = convert(&gb18030_desc, &utf8_desc, gb18030);
    ASSERT_EQ(text.result, 0u);
    const CallResult in_2022 = convert(&gb18030_desc, &gb18030_2022_desc, gb18030);
    ASSERT_EQ(in_2022.result, 0u);
    ASSERT_EQ(in_2022.consumed, gb18030.size());
    const CallResult text_2022 = convert(&gb18030_2022_desc, &utf8_desc, in_2022.output);
    ASSERT_EQ(text_2022.result, 0u);
    EXPECT_TRUE(text_2022.output == text.output)
        << "GB18030 -> GB18030-2022 -> UTF-8 is GB18030 -> UTF-8";

    // Code by code, which bytes changed.
    std::vector<uint32_t> changed;
    for (uint32_t code : codes) {
        uint32_t u = decode_code(gb18030_desc, code), now = 0;
        ASSERT_EQ(gb18030_2022_desc.ucs4_to_inc(&now, &u, 4), 4);
        if (now != code) changed.push_back(code);
    }
    const std::vector<uint32_t> moved = {
        0xA6D9,     0xA6DA,     0xA6DB,     0xA6DC,     0xA6DD,     0xA6DE,     0xA6DF,
        0xA6EC,     0xA6ED,     0xA6F3,     0xA8BC,     0xFE59,     0xFE61,     0xFE66,
        0xFE67,     0xFE6D,     0xFE7E,     0xFE90,     0xFEA0,     0x8135F437, 0x82359037,
        0x82359038, 0x82359039, 0x82359130, 0x82359131, 0x82359132, 0x82359133, 0x82359134,
        0x84318236, 0x84318237, 0x84318238, 0x84318239, 0x84318330, 0x84318331, 0x84318332,
        0x84318333, 0x84318334, 0x84318335};
    EXPECT_EQ(changed, moved);
}

}  // namespace
