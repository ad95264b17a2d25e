// SPDX-License-Identifier: MIT
// The modules GB18030 <-> UTF-8, UTF-16 and UTF-32, loaded by file name as a
// host loads them:
// - every BMP code of GB18030 converts to each form as Python's codecs
//   convert it (tests/data/gb18030_unicode_forms_oracle.py), and back;
// - the chunking property: the input in one call with ample room, then a
//   flush, gives what any chunking with any room gives, escapes written and
//   restored included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/loaded_module.h"
#include "support/module_chunking.h"
#include "support/python_oracle.h"
#include "support/random.h"
#include "support/test_support.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using unicodetest::Form;

// The target form stands after the @ here and before it in from_module, so the two names give the
// two directions of one form.
std::string to_module(const Form &f) { return std::string("GB18030@") + f.name + ".so"; }
std::string from_module(const Form &f) { return std::string(f.name) + "@GB18030.so"; }

// gtest takes only letters, digits and underscores in a parameter name, so the hyphens are
// dropped: UTF-16BE becomes UTF16BE.
std::string form_name(const ::testing::TestParamInfo<const Form *> &p) {
    std::string name;
    for (const char *c = p.param->name; *c; ++c)
        if (*c != '-') name += *c;
    return name;
}

// ---------------------------------------------------------------------------
// Every code

// The codes in the oracle's order.
Bytes every_bmp_code() {
    Bytes b;
    // 126 lead bytes with 190 trail bytes each, 0x7F left out, give 23940 codes.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) b.insert(b.end(), {(unsigned char)lead, (unsigned char)trail});
    // k numbers the four-byte codes in order, its digits having the bases 10, 126, 10 and 10 from
    // the third byte's neighbour outward. The last, k = 39419, gives 3, 1, 35 and 9, so 84 31 A4
    // 39. With the two-byte codes this makes 63360, the count of BMP scalar values outside ASCII.
    for (uint32_t k = 0; k < 39420; ++k)
        b.insert(b.end(), {(unsigned char)(0x81 + k / 12600), (unsigned char)(0x30 + k / 1260 % 10),
                           (unsigned char)(0x81 + k / 10 % 126), (unsigned char)(0x30 + k % 10)});
    return b;
}

std::optional<Bytes> python_bytes(const char *codec) {
    return icvtest::run_python_oracle("gb18030_unicode_forms_oracle.py", codec);
}

class EveryCode : public ::testing::TestWithParam<const Form *> {};

// The unsuffixed forms write a big-endian mark, then Python's big-endian bytes.
TEST_P(EveryCode, ConvertsAsPythonAndBack) {
    const Form &form = *GetParam();
    const Bytes gb = every_bmp_code();
    std::optional<Bytes> python = python_bytes(form.python_codec);
    // A missing oracle fails the test here rather than skipping it.
    ASSERT_TRUE(python.has_value()) << "python3 and its gb18030 codec are needed";
    const Bytes expected = form.marked ? icvtest::cat({unicodetest::mark(form), *python}) : *python;

    const icvtest::CallResult there = icvtest::convert_once(icvtest::module(to_module(form)), gb);
    EXPECT_EQ(there.result, 0u);
    EXPECT_EQ(there.consumed, gb.size());
    // Compared as a bool, so that a mismatch does not print the whole text. It is fatal because
    // this output is the input of the way back.
    ASSERT_TRUE(there.output == expected) << "output differs from Python's " << form.python_codec;

    // For a marked form the input starts with the mark, which must be consumed and leave no code
    // in the result.
    const icvtest::CallResult back =
        icvtest::convert_once(icvtest::module(from_module(form)), there.output);
    EXPECT_EQ(back.result, 0u);
    EXPECT_EQ(back.consumed, there.output.size());
    EXPECT_TRUE(back.output == gb) << "the way back differs";
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryCode, ::testing::ValuesIn(unicodetest::kForms), form_name);

// ---------------------------------------------------------------------------
// Chunking

class TextMaker {
public:
    // One generator serves every choice, so a text depends on the seed and on all the draws made
    // before it.
    explicit TextMaker(uint32_t seed) : rng_(seed) {}

    // GB18030 text: ASCII, codes of each length, codes without a value,
    // illegal and cut sequences, NUL, escapes whole and broken.
    Bytes gb18030(size_t pieces) {
        Bytes b;
        for (size_t i = 0; i < pieces; ++i) {
            // Values 5 to 8 fall to the default, so about four pieces in nine are ASCII or
            // escapes.
            switch (pick(9)) {
            case 0:
                // The trail byte runs from 0x40 to 0x7E and stops short of 0x7F, which would make
                // the code illegal.
                b.insert(b.end(),
                         {(unsigned char)(0x81 + pick(126)), (unsigned char)(0x40 + pick(63))});
                break;
            case 1: b.insert(b.end(), {0xB0, 0xA1, 0xD6, 0xD0}); break;
            case 2: {
                const uint32_t k = pick(39420);
                b.insert(b.end(),
                         {(unsigned char)(0x81 + k / 12600), (unsigned char)(0x30 + k / 1260 % 10),
                          (unsigned char)(0x81 + k / 10 % 126), (unsigned char)(0x30 + k % 10)});
                break;
            }
            case 3: b.insert(b.end(), {0x90, 0x30, 0x81, 0x30}); break;  // well formed, no value
            case 4: {
                // The last entry starts like a four-byte code and breaks at its third byte, where
                // 0x20 is below 0x81.
                static const Bytes bad[] = {{0x80}, {0xFF}, {0x81, 0x7F}, {0x81, 0x30, 0x20}};
                const Bytes &x = bad[pick(4)];
                b.insert(b.end(), x.begin(), x.end());
                break;
            }
            default: ascii(b); break;
            }
        }
        // About a quarter of the texts end in half a four-byte code, so the end of the input finds
        // a sequence still open.
        if (pick(4) == 0) b.insert(b.end(), {0x81, 0x30});
        return b;
    }

    // Text of a Unicode form: a mark perhaps, characters GB18030 has and
    // lacks, units that are no character, NUL, escapes, a cut character.
    Bytes unicode(const Form &f, size_t pieces) {
        // The byte order of the text itself. It changes only together with the mark written below,
        // and every later piece must use it, or its units would be read with their bytes swapped.
        Form layout = f;
        Bytes b;
        // About a third of the texts of a marked form get no mark and keep the form's own order.
        if (f.marked && pick(3) != 0) {
            layout = pick(2) ? unicodetest::little_endian(f) : f;
            b = unicodetest::mark(layout);
        }
        for (size_t i = 0; i < pieces; ++i) {
            Bytes piece;
            switch (pick(8)) {
            case 0: piece = unicodetest::encode(layout, {0x4E00 + pick(0x5200)}); break;
            // The range is 0x80 to 0xD7FF and ends just below the surrogates.
            case 1: piece = unicodetest::encode(layout, {0x80 + pick(0xD780)}); break;
            case 2:
                piece = unicodetest::encode(layout, {0x10000 + pick(0x100000)});
                break;  // no GB18030 code here
            case 3:
                // A surrogate in each family: ED A0 80 is the three-byte pattern of U+D800, and
                // the other forms get a lone low surrogate. It goes through unit_bytes because it
                // is a raw unit and no character. The pieces before it hold no unpaired high
                // surrogate, so it cannot complete a pair.
                piece = f.family == unicodetest::Family::utf8
                            ? Bytes{0xED, 0xA0, 0x80}
                            : unicodetest::unit_bytes(layout, {0xDC00 + pick(0x400)});
                break;
            default: {
                Bytes a;
                ascii(a);
                // Each ASCII byte becomes a code point, so an escape is spelled in units of the
                // form's own width.
                piece = unicodetest::encode(layout, std::vector<uint32_t>(a.begin(), a.end()));
                break;
            }
            }
            b.insert(b.end(), piece.begin(), piece.end());
        }
        if (pick(4) == 0) {
            // U+1F600 takes four bytes in every form, so three remain: in UTF-16 a high surrogate
            // and half of the low one.
            const Bytes cut = unicodetest::encode(layout, {0x1F600});
            b.insert(b.end(), cut.begin(), cut.end() - 1);
        }
        return b;
    }

    // Public so that the tests draw their piece counts from the same sequence.
    uint32_t pick(uint32_t n) { return rng_.pick(n); }

private:
    void ascii(Bytes &b) {
        static const char *const pieces[] = {"A",      "text ",  "IL--41", "IL--e5",
                                             "NI--0A", "IL--FF", "IL--4",  "IL-",
                                             "NI--4G", "IX--41", "x"};
        // NUL is added apart, since the loop below stops at the terminator and could not copy one.
        if (pick(8) == 0) {
            b.push_back(0);
            return;
        }
        for (const char *c = pieces[pick(sizeof pieces / sizeof pieces[0])]; *c; ++c)
            b.push_back((unsigned char)*c);
    }
    icvtest::Random rng_;
};

using icvtest::kModuleChunkingFlagSets;

class ModuleChunking : public ::testing::TestWithParam<const Form *> {};

TEST_P(ModuleChunking, RandomChunksAndRoomGiveTheOneCallResult) {
    const Form &form = *GetParam();
    // The family, the byte order and the mark each change the seed, so the forms do not share one
    // sequence of texts.
    TextMaker maker(0xC0DE0000u + (uint32_t)form.family * 16 + (form.little_endian ? 1 : 0) +
                    (form.marked ? 2 : 0));
    for (int sample = 0; sample < 40; ++sample) {
        // Both texts are drawn before the loop over the flags, so every flag set is tried on the
        // same input.
        const Bytes gb = maker.gb18030(1 + maker.pick(30));
        const Bytes uni = maker.unicode(form, 1 + maker.pick(30));
        for (uint32_t flags : kModuleChunkingFlagSets) {
            const uint32_t seed = (uint32_t)sample * 977u + flags;
            icvtest::expect_random_chunks_give_one_call(to_module(form), gb, flags, seed);
            icvtest::expect_random_chunks_give_one_call(from_module(form), uni, flags, seed + 1);
            // Stops at the first failing flag set, as the remaining samples would only add to the
            // report.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A fixed text of every kind of piece, split at every point, in small rooms.
TEST_P(ModuleChunking, EverySplitPointAndSmallRooms) {
    const Form &form = *GetParam();
    // An escape cut after IL- runs into the illegal 0x80, and the text ends in a lone lead byte,
    // 0x81, after the highest four-byte BMP code.
    const Bytes gb = icvtest::cat(
        {icvtest::bytes_of("A"), icvtest::bytes({0xB0, 0xA1, 0x81, 0x30, 0x81, 0x30}),
         icvtest::bytes_of("IL--41IL-"), icvtest::bytes({0x80, 0x90, 0x30, 0x81, 0x30}),
         icvtest::bytes_of("NI--e"), icvtest::bytes({0x00, 0x84, 0x31, 0xA4, 0x39, 0x81})});
    // Loses its last byte below, which leaves two of three bytes in UTF-8, one of two in UTF-16
    // and three of four in UTF-32.
    const Bytes last = unicodetest::encode(form, {0x4E2D});
    // U+FEFF stands inside the text here, where it is a character and not the mark.
    const Bytes uni = icvtest::cat(
        {form.marked ? unicodetest::mark(form) : Bytes{},
         unicodetest::encode(form, {'A', 0x554A, 0x1F600, 'I', 'L', '-', '-', '4', '1'}),
         unicodetest::encode(form, {'N', 'I', '-', '-', 'e', 0, 0xFEFF, 0xE9}),
         unicodetest::encode(form, {0x10FFFF}), Bytes(last.begin(), last.end() - 1)});
    for (uint32_t flags : kModuleChunkingFlagSets) {
        for (const auto &[module, input] :
             {std::pair{to_module(form), gb}, std::pair{from_module(form), uni}}) {
            icvtest::expect_every_split_gives_one_call(module, input, flags);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleChunking, ::testing::ValuesIn(unicodetest::kForms),
                         form_name);

}  // namespace
