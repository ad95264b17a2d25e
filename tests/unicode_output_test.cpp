// SPDX-License-Identifier: MIT
// Writing the Unicode forms: the bytes of each form, the byte-order mark of
// the unsuffixed forms (once per text, all or nothing with its character),
// U+FFFD as the replacement, what no form can hold, and escapes written in
// each form and restored from it.  Conversions run through the engine's slot
// path; UCS-4BE and GB18030 serve as the other side.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::cat;
using icvtest::hex;
using icvtest::kFail;
using unicodetest::Form;

CallResult convert(const encoding_desc *from, const encoding_desc *to, const Bytes &in,
                   uint32_t flags = 0) {
    generic_iconv_state *st = icvtest::open_state(from, to, flags);
    CallResult r = icvtest::engine_call(st, in, 96 * in.size() + 16);
    icvtest::close_state(st);
    return r;
}

// What a form writes in front of its first character.
Bytes mark_of(const Form &f) { return f.marked ? unicodetest::mark(f) : Bytes{}; }

// Text in a form as a writer of the form puts it: mark, then the text.
Bytes written(const Form &f, const std::vector<uint32_t> &cps) {
    return cat({mark_of(f), unicodetest::encode(f, cps)});
}

// ---------------------------------------------------------------------------
// The bytes of each form

TEST(UnicodeOutput, EachFormWritesItsBytes) {
    // A, e acute, euro sign, a face outside the BMP.
    const Bytes ucs4 = icvtest::ucs4be({0x41, 0xE9, 0x20AC, 0x1F600});
    const struct {
        const Form *form;
        Bytes out;
    } cases[] = {
        {&unicodetest::kUtf8, bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
        {&unicodetest::kUtf16be,
         bytes({0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00})},
        {&unicodetest::kUtf16le,
         bytes({0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE})},
        {&unicodetest::kUtf16,
         bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00})},
        {&unicodetest::kUtf32be,
         bytes({0, 0, 0, 0x41, 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC, 0, 0x01, 0xF6, 0})},
        {&unicodetest::kUtf32le,
         bytes({0x41, 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0, 0, 0xF6, 0x01, 0})},
        {&unicodetest::kUtf32, bytes({0, 0,    0xFE, 0xFF, 0,    0,    0, 0x41, 0,    0,
                                      0, 0xE9, 0,    0,    0x20, 0xAC, 0, 0x01, 0xF6, 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form->name);
        const CallResult r = convert(&ucs4be_desc, c.form->desc, ucs4);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(hex(r.output), hex(c.out));
    }
}

// The writer slot itself, at every room: the whole character (with the mark
// before a text's first one) or nothing at all, not a byte changed.
TEST(UnicodeOutput, WritesAWholeCharacterOrNothing) {
    const uint32_t characters[] = {0x00, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    for (const Form *f : unicodetest::kForms) {
        for (uint32_t cp : characters) {
            for (bool first : {true, false}) {
                const Bytes want = first ? written(*f, {cp}) : unicodetest::encode(*f, {cp});
                for (size_t room = 0; room <= want.size() + 1; ++room) {
                    SCOPED_TRACE(::testing::Message()
                                 << f->name << ", U+" << std::hex << cp << (first ? ", first" : "")
                                 << ", room " << std::dec << room);
                    generic_iconv_state st{};
                    if (f->desc->init_udata) {
                        ASSERT_EQ(f->desc->init_udata(&st.to_enc_udata), 1);
                    }
                    unsigned char scratch[16];
                    if (!first) {
                        ASSERT_GT(f->desc->output_char(&st, 0x41, scratch, sizeof scratch), 0);
                    }
                    unsigned char buf[16];
                    std::memset(buf, 0xEE, sizeof buf);
                    const int32_t r = f->desc->output_char(&st, cp, buf, room);
                    if (room < want.size()) {
                        EXPECT_EQ(r, 0);
                        EXPECT_EQ(st._errno, E2BIG);
                        EXPECT_EQ(hex(Bytes(buf, buf + sizeof buf)), hex(Bytes(sizeof buf, 0xEE)));
                        // Nothing written is nothing decided: the next write
                        // still owes what this one would have written.
                        EXPECT_EQ(f->desc->output_char(&st, cp, buf, sizeof buf),
                                  static_cast<int32_t>(want.size()));
                        EXPECT_EQ(hex(Bytes(buf, buf + want.size())), hex(want));
                    } else {
                        EXPECT_EQ(r, static_cast<int32_t>(want.size()));
                        EXPECT_EQ(hex(Bytes(buf, buf + r)), hex(want));
                        EXPECT_EQ(buf[r], 0xEE);
                    }
                    std::free(st.to_enc_udata);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The byte-order mark of UTF-16 and UTF-32

class MarkedOutput : public ::testing::TestWithParam<const Form *> {
protected:
    const Form &form() const { return *GetParam(); }
    void open(uint32_t flags = 0) { st_ = icvtest::open_state(&gb18030_desc, form().desc, flags); }
    void TearDown() override {
        if (st_) icvtest::close_state(st_);
    }
    CallResult convert(const std::string &text, size_t room) {
        return icvtest::engine_call(st_, bytes_of(text), room);
    }
    Bytes encode(const std::string &ascii) const {
        return unicodetest::encode(form(), std::vector<uint32_t>(ascii.begin(), ascii.end()));
    }
    size_t unit() const { return unicodetest::unit_size(form()); }
    generic_iconv_state *st_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Unsuffixed, MarkedOutput, ::testing::Values(&unicodetest::kUtf16, &unicodetest::kUtf32),
    [](const auto &p) { return std::string(p.param == &unicodetest::kUtf16 ? "Utf16" : "Utf32"); });

TEST_P(MarkedOutput, OnceBeforeTheFirstCharacterOfEachText) {
    open();
    EXPECT_EQ(hex(convert("A", 64).output), hex(cat({mark_of(form()), encode("A")})));
    EXPECT_EQ(hex(convert("BC", 64).output), hex(encode("BC")));
    EXPECT_EQ(hex(icvtest::engine_flush(st_, 64).output), "") << "a flush writes nothing";
    EXPECT_EQ(hex(convert("D", 64).output), hex(cat({mark_of(form()), encode("D")})))
        << "after a flush";
    EXPECT_EQ(_generic_iconv(st_, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(hex(convert("E", 64).output), hex(cat({mark_of(form()), encode("E")})))
        << "after a plain reset";
}

TEST_P(MarkedOutput, AnEmptyTextHasNoMark) {
    open();
    EXPECT_EQ(hex(convert("", 64).output), "");
    EXPECT_EQ(hex(icvtest::engine_flush(st_, 64).output), "");
}

TEST_P(MarkedOutput, MarkAndCharacterFitTogetherOrNotAtAll) {
    open();
    for (size_t room = 0; room < 2 * unit(); ++room) {
        SCOPED_TRACE(room);
        const CallResult r = convert("A", room);
        EXPECT_EQ(r.error, E2BIG);
        EXPECT_EQ(r.consumed, 0u);
        EXPECT_EQ(hex(r.output), "");
    }
    EXPECT_EQ(hex(convert("A", 2 * unit()).output), hex(cat({mark_of(form()), encode("A")})));
}

// A group of writes that does not fit is taken back with the mark its first
// write put out, so the mark is still due.
TEST_P(MarkedOutput, ATakenBackGroupTakesBackTheMark) {
    open(FLAG_ILLEGAL_HEX);
    const Bytes escaped = cat({mark_of(form()), encode("IL--80")});
    const CallResult short_of_one = icvtest::engine_call(st_, bytes({0x80}), escaped.size() - 1);
    EXPECT_EQ(short_of_one.error, E2BIG);
    EXPECT_EQ(hex(short_of_one.output), "");
    EXPECT_EQ(hex(icvtest::engine_call(st_, bytes({0x80}), escaped.size()).output), hex(escaped));
}

// ---------------------------------------------------------------------------
// Replacement and what no form holds

TEST(UnicodeOutput, IllegalInputIsReplacedByUFFFD) {
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        const CallResult r =
            convert(&gb18030_desc, f->desc, bytes({0x80, 0x41, 0x81, 0x7F}), FLAG_ILLEGAL_REPLACE);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(hex(r.output), hex(written(*f, {0xFFFD, 0x41, 0xFFFD})));
    }
}

// UCS-4BE holds values above U+10FFFF; no Unicode form does, so they are
// non-identical: replaced by U+FFFD, escaped, or dropped, and counted.
TEST(UnicodeOutput, ValuesAboveU10FFFFAreNonIdentical) {
    const Bytes in = icvtest::ucs4be({0x41, 0x110000, 0x42, 0x7FFFFFFF});
    const std::string escape_110000 = "NI--00NI--11NI--00NI--00",
                      escape_7fffffff = "NI--7FNI--FFNI--FFNI--FF";
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        const CallResult replaced = convert(&ucs4be_desc, f->desc, in);
        EXPECT_EQ(replaced.result, 2u);
        EXPECT_EQ(hex(replaced.output), hex(written(*f, {0x41, 0xFFFD, 0x42, 0xFFFD})));
        const CallResult dropped = convert(&ucs4be_desc, f->desc, in, FLAG_NON_ID_DISCARD);
        EXPECT_EQ(dropped.result, 2u);
        EXPECT_EQ(hex(dropped.output), hex(written(*f, {0x41, 0x42})));
        const CallResult escaped = convert(&ucs4be_desc, f->desc, in, FLAG_NON_ID_HEX);
        EXPECT_EQ(escaped.result, 2u);
        const std::string text = "A" + escape_110000 + "B" + escape_7fffffff;
        EXPECT_EQ(hex(escaped.output),
                  hex(written(*f, std::vector<uint32_t>(text.begin(), text.end()))));
    }
}

TEST(UnicodeMapping, OnlyScalarValuesHaveACode) {
    const struct {
        uint32_t ucs4;
        bool held;
    } cases[] = {{0x0, true},         {0xD7FF, true},     {0xD800, false},  {0xDBFF, false},
                 {0xDC00, false},     {0xDFFF, false},    {0xE000, true},   {0xFEFF, true},
                 {0xFFFE, true},      {0xFFFF, true},     {0x10FFFF, true}, {0x110000, false},
                 {0x7FFFFFFF, false}, {0xFFFFFFFF, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.ucs4);
        for (const Form *f : unicodetest::kForms) {
            uint32_t code = 0x12345678;
            const int32_t r = f->desc->ucs4_to_inc(&code, &c.ucs4, 4);
            EXPECT_EQ(r, c.held ? 4 : 0) << f->name;
            EXPECT_EQ(code, c.held ? c.ucs4 : 0x12345678u) << f->name;
        }
    }
}

// ---------------------------------------------------------------------------
// Escapes written in each form and restored from it

// Illegal GB18030 bytes escaped into a form come back from it unchanged.
TEST(UnicodeEscapes, IllegalEscapesWrittenInEachFormAreRestoredFromIt) {
    const Bytes gb = bytes({0x41, 0x80, 0x81, 0x7F, 0xB0, 0xA1, 0xFF});
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        const CallResult there = convert(&gb18030_desc, f->desc, gb, FLAG_ILLEGAL_HEX);
        EXPECT_EQ(there.result, 0u);
        EXPECT_EQ(hex(there.output),
                  hex(written(
                      *f, {0x41, 'I', 'L', '-', '-', '8', '0',    'I', 'L', '-', '-', '8', '1',
                           'I',  'L', '-', '-', '7', 'F', 0x554A, 'I', 'L', '-', '-', 'F', 'F'})));
        const CallResult back =
            convert(f->desc, &gb18030_desc, there.output, FLAG_RESTORE_ILLEGAL_HEX);
        EXPECT_EQ(back.result, 0u);
        EXPECT_EQ(hex(back.output), hex(gb));
    }
}

// A character that GB18030 has no code for here is escaped with the bytes it
// has in the source form; restoring into that form writes them back.
TEST(UnicodeEscapes, NonIdenticalEscapesShowTheSourceBytesAndRestoreThem) {
    for (const Form *f : unicodetest::kForms) {
        SCOPED_TRACE(f->name);
        const Bytes face = unicodetest::encode(*f, {0x1F600});
        const Bytes source = written(*f, {0x41, 0x1F600, 0x42});
        const CallResult there = convert(f->desc, &gb18030_desc, source, FLAG_NON_ID_HEX);
        EXPECT_EQ(there.result, 1u);
        std::string want = "A";
        static const char digits[] = "0123456789ABCDEF";
        for (unsigned char b : face) want += std::string("NI--") + digits[b >> 4] + digits[b & 15];
        EXPECT_EQ(hex(there.output), hex(bytes_of(want + "B")));
        const CallResult back =
            convert(&gb18030_desc, f->desc, there.output, FLAG_RESTORE_NON_ID_HEX);
        EXPECT_EQ(back.result, 0u);
        EXPECT_EQ(hex(back.output), hex(source));
    }
}

}  // namespace
