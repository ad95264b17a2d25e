// SPDX-License-Identifier: MIT
// Reading the Unicode forms through the engine's slot path: what is a
// character, what is illegal and how many bytes each illegal subsequence
// takes (its maximal ill-formed subpart), what is cut by the end of the input,
// and how the unsuffixed forms take a byte-order mark.  Every case runs under
// every illegal-input policy; the expected output, bytes consumed and error
// follow from the case's division of its bytes into read units.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "encodings/UCS-4.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::CallResult;
using icvtest::cat;
using icvtest::hex;
using icvtest::kFail;
using icvtest::ucs4be;
using unicodetest::Form;
using unicodetest::Text;
using unicodetest::Unit;

// A read unit of a case, in code units of the family (bytes, 16-bit or 32-bit
// units); laid out in each form's byte order when the case runs.
struct Piece {
    Unit::Kind kind;
    std::vector<uint32_t> units;  // a character: its code point
    size_t keep = SIZE_MAX;       // a cut piece: how many of the units' bytes are there
};

// Stores the code point itself, not its code units. text_of encodes it per form, so ch(0x1F600)
// can stand for four UTF-8 bytes or for a UTF-16 pair.
Piece ch(uint32_t cp) { return {Unit::character, {cp}}; }
// The units listed together form one illegal subsequence. bad({0xE2, 0x82}) expects one U+FFFD
// under the replace policy, while bad({0xE2}), bad({0x82}) would expect two.
Piece bad(std::initializer_list<uint32_t> units) { return {Unit::illegal, units}; }
// With the default keep the units are laid out whole and the character is cut because further
// units are lacking, as in cut({0xC3}). A smaller keep also breaks off inside a unit. A cut piece
// belongs last, since expected_utf32be stops there.
Piece cut(std::initializer_list<uint32_t> units, size_t keep = SIZE_MAX) {
    return {Unit::cut, units, keep};
}

// One text described without byte order, so the same case serves each form of its family. The name
// in what ends up in the failure trace.
struct Case {
    const char *what;
    std::vector<Piece> pieces;
};

// Turns the pieces into read units with real bytes in the byte order of f. Calling it again with
// the other order gives the same units with different bytes, which texts_of relies on.
Text text_of(const Form &f, const std::vector<Piece> &pieces) {
    Text t;
    for (const Piece &p : pieces) {
        // The code point stays 0 for illegal and cut units; expected_utf32be looks at it for
        // characters alone.
        Unit u{p.kind, 0, {}};
        if (p.kind == Unit::character) {
            // Needs at least one entry in units, which ch guarantees.
            u.cp = p.units[0];
            u.bytes = unicodetest::encode(f, {u.cp});
        } else {
            u.bytes = unicodetest::unit_bytes(f, p.units);
            // Counts bytes after layout, so what remains depends on the byte order: cut({0xD83D,
            // 0xDE00}, 3) leaves D8 3D DE in big-endian and 3D D8 00 in little-endian. The
            // comparison keeps resize from growing the vector, and the default SIZE_MAX leaves it
            // untouched.
            if (p.keep < u.bytes.size()) u.bytes.resize(p.keep);
        }
        t.push_back(u);
    }
    return t;
}

// The texts a case stands for in a form: as it is and, for an unsuffixed
// form, after a big-endian mark and, in little-endian order, after a
// little-endian one.  Without a mark the first unit must be none.
std::vector<std::pair<std::string, Text>> texts_of(const Form &f, const Case &c) {
    std::vector<std::pair<std::string, Text>> texts;
    const Text plain = text_of(f, c.pieces);
    // Forms that take no mark have one text with an empty variant name, which run_cases then
    // leaves out of the trace.
    if (!f.marked) return {{"", plain}};
    // Used for laying out bytes only. The conversion still runs with the unsuffixed descriptor and
    // has to learn the order from the mark.
    const Form le = unicodetest::little_endian(f);
    const Bytes start = unicodetest::bytes_of(plain);
    const size_t n = unicodetest::unit_size(f);
    // The size is tested first because a text can be shorter than one unit: cut({0x4E2D}, 1) is a
    // single byte, and start.begin() + n would pass its end.
    auto starts_with = [&](const Bytes &m) {
        return start.size() >= n && Bytes(start.begin(), start.begin() + n) == m;
    };
    // A text whose first bytes equal either mark would have them taken as a mark, so the
    // expectation of a character would be wrong. In UTF-16 this drops the plain variant for both
    // U+FEFF (FE FF) and U+FFFE (FF FE). In UTF-32 U+FFFE is 00 00 FF FE, which is neither mark,
    // so that text stays.
    if (!starts_with(unicodetest::mark(f)) && !starts_with(unicodetest::mark(le)))
        texts.push_back({"without a mark", plain});
    Text big = plain;
    // A unit of kind mark adds its bytes to the expected consumed count but nothing to the
    // expected output.
    big.insert(big.begin(), Unit{Unit::mark, 0, unicodetest::mark(f)});
    texts.push_back({"after a big-endian mark", big});
    // The pieces are laid out afresh rather than copied from plain, since the units after the mark
    // must be in little-endian order as well.
    Text little = text_of(le, c.pieces);
    little.insert(little.begin(), Unit{Unit::mark, 0, unicodetest::mark(le)});
    texts.push_back({"after a little-endian mark", little});
    return texts;
}

// Runs each form, case, variant and policy as a conversion of its own. A UTF-16 case that does not
// begin with a mark's bytes gives three texts for the unsuffixed form and one for each suffixed
// form, so five texts under four policies make 20 conversions.
void run_cases(const std::vector<const Form *> &forms, const std::vector<Case> &cases) {
    for (const Form *f : forms) {
        for (const Case &c : cases) {
            for (const auto &[variant, text] : texts_of(*f, c)) {
                const Bytes input = unicodetest::bytes_of(text);
                for (uint32_t flags : unicodetest::kPolicies) {
                    SCOPED_TRACE(std::string(f->name) + ", " + c.what +
                                 (variant.empty() ? "" : ", " + variant) + ", " +
                                 unicodetest::policy_name(flags) + ": " + hex(input));
                    // Derived from the division into units alone, without looking at the form or
                    // decoding the bytes.
                    const unicodetest::Expected want = unicodetest::expected_utf32be(text, flags);
                    // A fresh state is opened inside for each call, so no byte order or
                    // start-of-text state carries over. The output room suffices even for escapes:
                    // one illegal byte becomes six characters of four bytes, 24 bytes against the
                    // 96 allowed.
                    const CallResult got = unicodetest::to_utf32be(f->desc, input, flags);
                    EXPECT_EQ(hex(got.output), hex(want.out));
                    // On an error this is the offset of the unit that stopped the conversion: that
                    // unit's own bytes are not counted, but a mark in front of it is.
                    EXPECT_EQ(got.consumed, want.consumed);
                    // Illegal units that were discarded, replaced or escaped do not show in the
                    // result; it must be 0 just as for well-formed input.
                    EXPECT_EQ(got.result, want.error ? kFail : 0);
                    EXPECT_EQ(got.error, want.error);
                }
            }
        }
    }
}

// These lists hold addresses of the shared forms, not copies. The unsuffixed form is in its
// family's list, so the mark variants run along with the suffixed forms.
const std::vector<const Form *> kUtf8Forms = {&unicodetest::kUtf8};
const std::vector<const Form *> kUtf16Forms = {&unicodetest::kUtf16, &unicodetest::kUtf16be,
                                               &unicodetest::kUtf16le};
const std::vector<const Form *> kUtf32Forms = {&unicodetest::kUtf32, &unicodetest::kUtf32be,
                                               &unicodetest::kUtf32le};

// ---------------------------------------------------------------------------
// UTF-8

TEST(Utf8Input, CharactersAtTheEdgesOfEachLength) {
    // The values sit on both sides of each change of length: U+007F is 7F and U+0080 is C2 80,
    // U+07FF is DF BF and U+0800 is E0 A0 80, U+FFFF is EF BF BF and U+10000 is F0 90 80 80.
    // Nothing here is illegal, so the four policies must agree.
    run_cases(
        kUtf8Forms,
        {
            {"one byte", {ch(0x00), ch(0x41), ch(0x7F)}},
            {"two bytes", {ch(0x80), ch(0x7FF)}},
            {"three bytes", {ch(0x800), ch(0xD7FF), ch(0xE000), ch(0xFFFD), ch(0xFFFF)}},
            {"four bytes", {ch(0x10000), ch(0x10FFFF)}},
            {"U+FEFF is a character, at the start too", {ch(0xFEFF), ch(0x41), ch(0xFEFF)}},
            {"noncharacters are characters", {ch(0xFFFE), ch(0xFFFF), ch(0x1FFFE), ch(0x10FFFF)}},
        });
}

// The grouping into bad() pieces shows under the replace policy, which writes one U+FFFD per unit:
// E2 82 41 gives U+FFFD and A, but E0 80 80 gives three U+FFFD. Discard writes nothing, escape
// works byte by byte, and stop ends at the first illegal unit, so those three would give the same
// result for another grouping.
TEST(Utf8Input, IllegalSequencesTakeTheirMaximalSubpart) {
    run_cases(
        kUtf8Forms,
        {
            // Overlong forms: the lead byte (C0, C1) starts nothing, or the
            // second byte is outside the range the lead byte allows (E0, F0).
            {"overlong NUL", {bad({0xC0}), bad({0x80}), ch(0x41)}},
            {"overlong U+007F", {bad({0xC1}), bad({0xBF})}},
            {"overlong three-byte", {bad({0xE0}), bad({0x80}), bad({0x80}), ch(0x41)}},
            {"overlong U+07FF", {bad({0xE0}), bad({0x9F}), bad({0xBF})}},
            {"overlong four-byte", {bad({0xF0}), bad({0x80}), bad({0x80}), bad({0x80})}},
            {"overlong U+FFFF", {bad({0xF0}), bad({0x8F}), bad({0xBF}), bad({0xBF})}},
            // Surrogates: ED allows 80-9F only.
            {"first surrogate", {bad({0xED}), bad({0xA0}), bad({0x80})}},
            {"last surrogate", {bad({0xED}), bad({0xBF}), bad({0xBF}), ch(0x42)}},
            {"surrogate pair in three-byte forms",
             {bad({0xED}), bad({0xA0}), bad({0x80}), bad({0xED}), bad({0xB0}), bad({0x80})}},
            {"just below the surrogates", {ch(0xD7FF), ch(0xE000)}},
            // Above U+10FFFF: F4 allows 80-8F only; F5-FF start nothing.
            {"U+110000", {bad({0xF4}), bad({0x90}), bad({0x80}), bad({0x80})}},
            {"F5 lead", {bad({0xF5}), bad({0x80}), bad({0x80}), bad({0x80})}},
            {"five-byte form", {bad({0xF8}), bad({0x88}), bad({0x80}), bad({0x80}), bad({0x80})}},
            {"six-byte form",
             {bad({0xFC}), bad({0x84}), bad({0x80}), bad({0x80}), bad({0x80}), bad({0x80})}},
            {"FE and FF", {bad({0xFE}), bad({0xFF}), ch(0x41)}},
            // Stray continuation bytes, each on its own.
            {"lone continuation", {ch(0x41), bad({0x80}), ch(0x42)}},
            {"run of continuations", {bad({0x80}), bad({0xBF}), bad({0x9F})}},
            {"continuation after a whole character", {ch(0xE9), bad({0xA9})}},
            // A well-formed start broken off: the start is one illegal unit and
            // the breaking byte is read again.
            {"two-byte start, then ASCII", {bad({0xC3}), ch(0x41)}},
            {"three-byte start, then ASCII", {bad({0xE2, 0x82}), ch(0x41)}},
            {"four-byte start, then ASCII", {bad({0xF0, 0x9F, 0x98}), ch(0x41)}},
            {"three-byte start, then a lead", {bad({0xE2, 0x82}), ch(0xE9)}},
            {"four-byte start, then a whole character", {bad({0xF1, 0x80}), ch(0x10000)}},
            {"start, then a lead that starts nothing", {bad({0xE1}), bad({0xC0}), bad({0x80})}},
            {"narrowed second byte, then break", {bad({0xF4, 0x8F}), ch(0x41)}},
        });
}

// A cut gives EINVAL under each policy that gets that far, with the consumed count in front of the
// cut bytes. For 80 F1 80 the stop policy fails earlier, with EILSEQ and 0 bytes consumed; the
// others consume 1 byte and then report EINVAL. E0 80 needs no third byte to be judged, because E0
// must be followed by A0 to BF.
TEST(Utf8Input, InputEndingInsideAWellFormedStartIsCut) {
    run_cases(kUtf8Forms, {
                              {"two-byte start", {ch(0x41), cut({0xC3})}},
                              {"three-byte start", {ch(0x41), cut({0xE2, 0x82})}},
                              {"three-byte lead alone", {cut({0xE0})}},
                              {"four-byte start", {ch(0x41), cut({0xF0, 0x9F, 0x98})}},
                              {"highest four-byte start", {cut({0xF4, 0x8F, 0xBF})}},
                              {"after an illegal unit", {bad({0x80}), cut({0xF1, 0x80})}},
                              // No well-formed sequence starts so: illegal, not cut.
                              {"E0 80 at the end", {bad({0xE0}), bad({0x80})}},
                              {"ED A0 at the end", {bad({0xED}), bad({0xA0})}},
                              {"F4 90 at the end", {bad({0xF4}), bad({0x90})}},
                              {"C0 at the end", {bad({0xC0})}},
                          });
}

// ---------------------------------------------------------------------------
// UTF-16

TEST(Utf16Input, CharactersAndPairs) {
    // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, added to D800, and the low ten bits 0x200
    // are added to DC00. U+10FFFF gives the last pair, DBFF DFFF.
    run_cases(kUtf16Forms,
              {
                  {"BMP", {ch(0x00), ch(0x41), ch(0xD7FF), ch(0xE000), ch(0xFFFD)}},
                  {"pairs", {ch(0x10000), ch(0x1F600), ch(0x10FFFF)}},
                  {"U+FEFF at the start and later", {ch(0xFEFF), ch(0x41), ch(0xFEFF)}},
                  {"U+FFFE at the start, noncharacters", {ch(0xFFFE), ch(0xFFFF), ch(0x10FFFE)}},
              });
}

// An illegal surrogate takes one unit, and the unit that showed it to be alone is read again. So
// D800 D800 DC00 is one illegal unit and U+10000, and DC00 D800 DC00 likewise. U+FEFF after a high
// surrogate stays a character even when the surrogate is discarded: dropping a unit does not bring
// back the start of the text.
TEST(Utf16Input, LoneAndReversedSurrogatesAreIllegalUnits) {
    run_cases(kUtf16Forms, {
                               {"lone high, then ASCII", {ch(0x41), bad({0xD800}), ch(0x42)}},
                               {"lone high, then a BMP character", {bad({0xDBFF}), ch(0xE000)}},
                               {"lone high, then another pair", {bad({0xD800}), ch(0x10000)}},
                               {"two highs", {bad({0xD800}), bad({0xDBFF}), ch(0x41)}},
                               {"lone low", {bad({0xDC00}), ch(0x41)}},
                               {"last low", {bad({0xDFFF})}},
                               {"reversed pair", {bad({0xDC00}), bad({0xD800}), ch(0x41)}},
                               {"reversed pair, then a low", {bad({0xDC00}), ch(0x10000)}},
                               {"high, then U+FEFF", {bad({0xD800}), ch(0xFEFF)}},
                           });
}

// A high surrogate at the end is EINVAL and not EILSEQ, since a low one may still follow. With
// D83D 0041 cut to three bytes, big-endian order leaves D8 3D 00, where 00 already rules out a low
// surrogate, yet the expected answer is still a cut.
TEST(Utf16Input, InputEndingInsideAUnitOrAfterAHighSurrogateIsCut) {
    run_cases(kUtf16Forms,
              {
                  {"half a unit", {ch(0x41), cut({0x0042}, 1)}},
                  {"lone byte", {cut({0x4E2D}, 1)}},
                  {"high surrogate", {ch(0x41), cut({0xD800})}},
                  {"high surrogate and half a low", {cut({0xD83D, 0xDE00}, 3)}},
                  // The next unit is not whole, so whether it completes the pair is not
                  // known yet.
                  {"high surrogate and half of something else", {cut({0xD83D, 0x0041}, 3)}},
                  {"after a lone low", {bad({0xDC00}), cut({0xDBFF})}},
              });
}

// ---------------------------------------------------------------------------
// UTF-32

TEST(Utf32Input, ScalarValuesOnly) {
    // Values are to be compared as unsigned: as signed numbers 80000000 and FFFFFFFF would be
    // negative and pass a test for being at most 10FFFF. FFFE0000 is laid out as FF FE 00 00 in
    // big-endian, the bytes of the little-endian mark, so it stands behind U+0041, where no mark
    // is looked for.
    run_cases(
        kUtf32Forms,
        {
            {"characters", {ch(0x00), ch(0x41), ch(0xD7FF), ch(0xE000), ch(0x10000), ch(0x10FFFF)}},
            {"U+FEFF at the start and later", {ch(0xFEFF), ch(0x41), ch(0xFEFF)}},
            {"U+FFFE at the start, noncharacters", {ch(0xFFFE), ch(0xFFFF), ch(0x10FFFE)}},
            {"surrogates", {bad({0xD800}), ch(0x41), bad({0xDBFF}), bad({0xDC00}), bad({0xDFFF})}},
            {"surrogate pair as two values", {bad({0xD83D}), bad({0xDE00})}},
            {"just above U+10FFFF", {bad({0x110000}), ch(0x41)}},
            {"far above", {bad({0x7FFFFFFF}), bad({0x80000000}), bad({0xFFFFFFFF})}},
            {"a mark in the other order is a value above U+10FFFF", {ch(0x41), bad({0xFFFE0000})}},
        });
}

// In big-endian order the three bytes of 110000 are 00 11 00, which already exceed the range, but
// the expected answer is EINVAL until the fourth byte is there.
TEST(Utf32Input, InputEndingInsideAUnitIsCut) {
    run_cases(kUtf32Forms, {
                               {"one byte", {ch(0x41), cut({0x42}, 1)}},
                               {"two bytes", {cut({0x10000}, 2)}},
                               {"three bytes", {ch(0x41), cut({0x10FFFF}, 3)}},
                               // Not even a whole unit: it is not judged yet.
                               {"three bytes of a value above U+10FFFF", {cut({0x110000}, 3)}},
                               {"after an illegal value", {bad({0x110000}), cut({0x41}, 2)}},
                           });
}

// ---------------------------------------------------------------------------
// Truncation at every split point: the first call stops in front of the cut
// character with EINVAL, whatever the policy; the caller presents the rest
// with more input and the same conversion completes it.

TEST(UnicodeInput, CharacterCutAtEverySplitPointIsCarriedToTheNextCall) {
    // Covers each encoded length above one byte. U+0080 has one split point in UTF-8, one in
    // UTF-16 and three in UTF-32; U+10000 has three in each family.
    const uint32_t characters[] = {0x80, 0x7FF, 0x800, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
    for (const Form *f : unicodetest::kForms) {
        for (uint32_t cp : characters) {
            // Leading with A puts text without a mark at the start, so the unsuffixed forms settle
            // on big-endian, the order encode uses for them. It also gives the first call
            // something to consume and write before the cut.
            const Bytes a = unicodetest::encode(*f, {0x41});
            const Bytes whole = unicodetest::encode(*f, {cp});
            const Bytes b = unicodetest::encode(*f, {0x42});
            for (size_t at = 1; at < whole.size(); ++at) {
                for (uint32_t flags : unicodetest::kPolicies) {
                    // std::hex stays in force for the split position too, which reads the same
                    // because it is at most 3.
                    SCOPED_TRACE(::testing::Message()
                                 << f->name << ", U+" << std::hex << cp << " cut after " << at
                                 << " bytes, " << unicodetest::policy_name(flags));
                    generic_iconv_state *st =
                        icvtest::open_state(f->desc, &unicodetest::kUtf32beTarget, flags);
                    const CallResult first = icvtest::engine_call(
                        st, cat({a, Bytes(whole.begin(), whole.begin() + at)}), 64);
                    EXPECT_EQ(first.result, kFail);
                    EXPECT_EQ(first.error, EINVAL);
                    // The cut bytes are left with the caller, not kept in the state. That is why
                    // the second call passes the character whole, from its first byte; a state
                    // that had kept them would see them twice.
                    EXPECT_EQ(first.consumed, a.size());
                    EXPECT_EQ(hex(first.output), hex(ucs4be({0x41})));
                    // Uses the same state without a reset, so the second call continues the text,
                    // and A is not presented again.
                    const CallResult rest = icvtest::engine_call(st, cat({whole, b}), 64);
                    EXPECT_EQ(rest.result, 0u);
                    EXPECT_EQ(rest.consumed, whole.size() + b.size());
                    EXPECT_EQ(hex(rest.output), hex(ucs4be({cp, 0x42})));
                    // The checks above are EXPECT and do not leave the test on failure, so the
                    // state is closed either way.
                    icvtest::close_state(st);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Byte-order marks

struct MarkCase {
    // Names a descriptor directly instead of a Form, because the input is written out as bytes and
    // needs no layout.
    const encoding_desc *desc;
    const char *what;
    Bytes in;
    std::vector<uint32_t> text;  // what is read; every byte is consumed
};

// The bytes are spelled out by hand, so these expectations do not depend on the layout helpers.
// The same pair of bytes means different things by form and place: FF FE is a mark at the start of
// UTF-16, U+FFFE in UTF-16BE and U+FEFF in UTF-16LE.
TEST(ByteOrderMark, OnlyTheUnsuffixedFormsTakeAMarkAndOnlyAtTheStart) {
    const MarkCase cases[] = {
        {&utf16_desc, "big-endian mark", bytes({0xFE, 0xFF, 0x00, 0x41}), {0x41}},
        {&utf16_desc, "little-endian mark", bytes({0xFF, 0xFE, 0x41, 0x00}), {0x41}},
        {&utf16_desc, "no mark: big-endian", bytes({0x00, 0x41, 0x4E, 0x2D}), {0x41, 0x4E2D}},
        {&utf16_desc, "a mark alone", bytes({0xFE, 0xFF}), {}},
        {&utf16_desc, "a second mark is U+FEFF", bytes({0xFE, 0xFF, 0xFE, 0xFF}), {0xFEFF}},
        {&utf16_desc, "little-endian, then U+FEFF", bytes({0xFF, 0xFE, 0xFF, 0xFE}), {0xFEFF}},
        {&utf16_desc, "little-endian, then U+FFFE", bytes({0xFF, 0xFE, 0xFE, 0xFF}), {0xFFFE}},
        {&utf16_desc, "big-endian, then U+FFFE", bytes({0xFE, 0xFF, 0xFF, 0xFE}), {0xFFFE}},
        {&utf16_desc,
         "a mark after the start is U+FEFF",
         bytes({0x00, 0x41, 0xFE, 0xFF}),
         {0x41, 0xFEFF}},
        {&utf16_desc,
         "FF FE after the start is U+FFFE",
         bytes({0x00, 0x41, 0xFF, 0xFE}),
         {0x41, 0xFFFE}},
        {&utf16_desc,
         "a pair after a little-endian mark",
         bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
         {0x1F600}},
        {&utf32_desc,
         "big-endian mark",
         bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x01, 0xF6, 0x00}),
         {0x1F600}},
        {&utf32_desc,
         "little-endian mark",
         bytes({0xFF, 0xFE, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00}),
         {0x1F600}},
        {&utf32_desc, "no mark: big-endian", bytes({0x00, 0x00, 0x00, 0x41}), {0x41}},
        {&utf32_desc,
         "a second mark is U+FEFF",
         bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0xFE, 0xFF}),
         {0xFEFF}},
        {&utf32_desc,
         "a mark after the start is U+FEFF",
         bytes({0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0xFE, 0xFF}),
         {0x41, 0xFEFF}},
        {&utf16be_desc, "FE FF is U+FEFF", bytes({0xFE, 0xFF, 0x00, 0x41}), {0xFEFF, 0x41}},
        {&utf16be_desc, "FF FE is U+FFFE", bytes({0xFF, 0xFE}), {0xFFFE}},
        {&utf16le_desc, "FF FE is U+FEFF", bytes({0xFF, 0xFE, 0x41, 0x00}), {0xFEFF, 0x41}},
        {&utf16le_desc, "FE FF is U+FFFE", bytes({0xFE, 0xFF}), {0xFFFE}},
        {&utf32be_desc, "00 00 FE FF is U+FEFF", bytes({0x00, 0x00, 0xFE, 0xFF}), {0xFEFF}},
        {&utf32le_desc, "FF FE 00 00 is U+FEFF", bytes({0xFF, 0xFE, 0x00, 0x00}), {0xFEFF}},
        {&utf8_desc, "EF BB BF is U+FEFF", bytes({0xEF, 0xBB, 0xBF, 0x41}), {0xFEFF, 0x41}},
    };
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + hex(c.in));
        Bytes want;
        // Stays empty when the text is empty, as for a mark alone, which must succeed with no
        // output.
        for (uint32_t cp : c.text) want = cat({want, ucs4be({cp})});
        // Each case gets a new state and thus stands at the start of a text. Flags 0 is the stop
        // policy, so a character wrongly judged illegal shows as an error instead of a
        // replacement.
        const CallResult got = unicodetest::to_utf32be(c.desc, c.in, 0);
        EXPECT_EQ(got.result, 0u);
        EXPECT_EQ(got.consumed, c.in.size());
        EXPECT_EQ(hex(got.output), hex(want));
    }
}

// After a reset, and after a flush, the next text may start with a mark again.
TEST(ByteOrderMark, IsLookedForAgainAfterAResetOrAFlush) {
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush" : "plain reset");
        // One state serves the whole sequence of calls below; each step depends on what the
        // earlier ones left in it.
        generic_iconv_state *st = icvtest::open_state(&utf16_desc, &unicodetest::kUtf32beTarget);
        EXPECT_EQ(hex(icvtest::engine_call(st, bytes({0xFF, 0xFE, 0x41, 0x00}), 16).output),
                  hex(ucs4be({0x41})));
        // Read as big-endian, 42 00 would be U+4200, so the output B shows that the order set by
        // the mark outlives the call.
        EXPECT_EQ(hex(icvtest::engine_call(st, bytes({0x42, 0x00}), 16).output),
                  hex(ucs4be({0x42})))
            << "the order holds to the end of the text";
        // Both ways must end the text. The plain reset passes null for input and output, the iconv
        // convention for returning to the initial state.
        if (flush)
            EXPECT_EQ(icvtest::engine_flush(st, 16).result, 0u);
        else
            EXPECT_EQ(_generic_iconv(st, nullptr, nullptr, nullptr, nullptr), 0u);
        // If the little-endian order were still in force, 00 43 would be read as U+4300.
        EXPECT_EQ(hex(icvtest::engine_call(st, bytes({0x00, 0x43}), 16).output),
                  hex(ucs4be({0x43})))
            << "a new text without a mark is big-endian";
        // The new text has already begun with C, so FF FE is no longer a mark but U+FFFE in
        // big-endian order.
        EXPECT_EQ(hex(icvtest::engine_call(st, bytes({0xFF, 0xFE}), 16).output),
                  hex(ucs4be({0xFFFE})));
        icvtest::close_state(st);
    }
}

// A call that stops at the first character (illegal, or cut inside the mark)
// decides nothing that the next call, given the same bytes, would not.
TEST(ByteOrderMark, AStoppedStartIsReadAgainTheSameWay) {
    generic_iconv_state *st = icvtest::open_state(&utf16_desc, &unicodetest::kUtf32beTarget);
    // A single FF could be the first half of a little-endian mark, so the call has to wait:
    // EINVAL, nothing consumed, and the order still open.
    const CallResult cut_mark = icvtest::engine_call(st, bytes({0xFF}), 16);
    EXPECT_EQ(cut_mark.error, EINVAL);
    EXPECT_EQ(cut_mark.consumed, 0u);
    // FF FE sets little-endian order, and 00 DC is then DC00, a low surrogate with no high one
    // before it. The stop policy is in force, so the call ends there.
    const CallResult lone = icvtest::engine_call(st, bytes({0xFF, 0xFE, 0x00, 0xDC}), 16);
    EXPECT_EQ(lone.error, EILSEQ);
    EXPECT_EQ(lone.consumed, 2u) << "the mark is consumed, the lone low surrogate is not";
    // The policy is changed on the open state because a new state would lose the little-endian
    // order that the consumed mark has set.
    st->flags = FLAG_ILLEGAL_REPLACE;
    // Starts at the first unconsumed byte. In big-endian order the same bytes would be U+00DC and
    // U+4100, without any illegal unit.
    const CallResult again = icvtest::engine_call(st, bytes({0x00, 0xDC, 0x41, 0x00}), 16);
    EXPECT_EQ(again.consumed, 4u);
    EXPECT_EQ(hex(again.output), hex(ucs4be({0xFFFD, 0x41}))) << "still little-endian";
    icvtest::close_state(st);
}

// Restoring escapes reads ahead and gives up characters: a mark read ahead is
// read again as a mark, and the held start of an escape keeps the order that
// its first character assumed, wherever the caller splits the input.
TEST(ByteOrderMark, EscapeAttemptsReadTheMarkOnce) {
    struct SplitCase {
        const char *what;
        Bytes in;
        // Raw output bytes rather than code points, because a restored escape is written as the
        // byte it names: IL--41 becomes the single byte 41, not 00 00 00 41, while the B after it
        // takes four bytes.
        Bytes out;
    };
    const SplitCase cases[] = {
        {"mark, then a restored escape",
         bytes({0xFE, 0xFF, 0, 'I', 0, 'L', 0, '-', 0, '-', 0, '4', 0, '1', 0, 'B'}),
         cat({bytes({0x41}), ucs4be({0x42})})},
        {"mark, then no escape", bytes({0xFF, 0xFE, 'I', 0, 'X', 0}), ucs4be({0x49, 0x58})},
        {"no mark, the start of an escape, then U+FEFF",
         bytes({0, 'I', 0, 'L', 0xFE, 0xFF, 0, 'A'}), ucs4be({0x49, 0x4C, 0xFEFF, 0x41})},
        {"no mark, the start of an escape, then U+FFFE", bytes({0, 'I', 0xFF, 0xFE}),
         ucs4be({0x49, 0xFFFE})},
    };
    for (const SplitCase &c : cases) {
        // Both ends are included, so one of the two parts may be empty. Odd positions split a
        // 16-bit unit, even ones fall between units.
        for (size_t at = 0; at <= c.in.size(); ++at) {
            SCOPED_TRACE(::testing::Message() << c.what << ", split at " << at);
            generic_iconv_state *st = icvtest::open_state(&utf16_desc, &unicodetest::kUtf32beTarget,
                                                          FLAG_RESTORE_ILLEGAL_HEX);
            // The result is not checked, since a split inside a unit may rightly end this call
            // with an error; what it consumed is enough to go on.
            const CallResult first =
                icvtest::engine_call(st, Bytes(c.in.begin(), c.in.begin() + at), 64);
            // Continues from the consumed count and not from the split position, so bytes the
            // first call gave up are presented again.
            const CallResult rest =
                icvtest::engine_call(st, Bytes(c.in.begin() + first.consumed, c.in.end()), 64);
            EXPECT_EQ(rest.result, 0u);
            EXPECT_EQ(first.consumed + rest.consumed, c.in.size());
            const CallResult flushed = icvtest::engine_flush(st, 64);
            // Compares the joined output of the three calls. Which call writes a given character
            // may vary with the split, for example when the start of an escape is held back, but
            // the total must not.
            EXPECT_EQ(hex(cat({first.output, rest.output, flushed.output})), hex(c.out));
            icvtest::close_state(st);
        }
    }
}

}  // namespace
