// SPDX-License-Identifier: MIT
// The modules GB18030-2022 <-> UCS-4BE and the Unicode forms, loaded by file
// name, on text full of characters beyond the BMP:
// - the chunking property: the input in one call with ample room, then a
//   flush, gives what any chunking with any room gives, with a supplementary
//   character split at each of its bytes on both sides;
// - the module against the engine's loop through the descriptor slots (the
//   same descriptors copied, so that no pair loop can match them): the same
//   result, error, consumption and bytes after every call.  The 2022 edition
//   shares its reader with GB18030, whose pairs with UTF-8 have loops of
//   their own; none of them may take a GB18030-2022 conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/UCS-4.h"
#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/loaded_module.h"
#include "support/module_chunking.h"
#include "support/random.h"
#include "support/test_support.h"
#include "unicode_forms.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;
using unicodetest::Form;

// UCS-4BE lays out its values as UTF-32BE does.
const Form kUcs4be{"UCS-4BE", &ucs4be_desc, unicodetest::Family::utf32, false, false, "utf-32-be"};
const Form *const kTargets[] = {&kUcs4be,
                                &unicodetest::kUtf8,
                                &unicodetest::kUtf16,
                                &unicodetest::kUtf16be,
                                &unicodetest::kUtf16le,
                                &unicodetest::kUtf32,
                                &unicodetest::kUtf32be,
                                &unicodetest::kUtf32le};

std::string to_module(const Form &f) { return std::string("GB18030-2022@") + f.name + ".so"; }
std::string from_module(const Form &f) { return std::string(f.name) + "@GB18030-2022.so"; }

std::string form_name(const ::testing::TestParamInfo<const Form *> &p) {
    std::string name;
    for (const char *c = p.param->name; *c; ++c)
        if (*c != '-') name += *c;
    return name;
}

Bytes code_bytes(uint32_t code) {
    if (code > 0xFFFF)
        return {(unsigned char)(code >> 24), (unsigned char)(code >> 16),
                (unsigned char)(code >> 8), (unsigned char)code};
    if (code > 0xFF) return {(unsigned char)(code >> 8), (unsigned char)code};
    return {(unsigned char)code};
}

class TextMaker {
public:
    explicit TextMaker(uint32_t seed) : rng_(seed) {}

    // GB18030-2022 text: supplementary codes most, BMP codes of both
    // lengths, codes the editions disagree on, four-byte codes without a
    // value, illegal and cut sequences, NUL, escapes whole and broken.
    Bytes gb18030_2022(size_t pieces) {
        Bytes b;
        for (size_t i = 0; i < pieces; ++i) {
            Bytes piece;
            switch (pick(10)) {
            case 0:
            case 1:
            case 2:
                piece = code_bytes(ucs4_to_gb18030_supplementary(0x10000 + pick(0x100000)));
                break;
            case 3:
                piece = {(unsigned char)(0x81 + pick(126)), (unsigned char)(0x40 + pick(63))};
                break;
            case 4: {
                static const uint32_t moved[] = {0xA6D9,     0xFE59,     0xA8BC, 0x84318236,
                                                 0x82359037, 0x8135F437, 0xFE51};
                piece = code_bytes(moved[pick(7)]);
                break;
            }
            case 5:
                piece = code_bytes(pick(2) ? 0x8431A530 : 0xE3329A36);
                break;  // well formed, no value
            case 6: {
                static const Bytes bad[] = {{0x80}, {0xFF}, {0x81, 0x7F}, {0x95, 0x32, 0x20}};
                piece = bad[pick(4)];
                break;
            }
            default: ascii(piece); break;
            }
            b.insert(b.end(), piece.begin(), piece.end());
        }
        if (pick(4) == 0) b.insert(b.end(), {0x95, 0x32, 0x82});
        return b;
    }

    // Text of a target form: a mark perhaps, supplementary characters most,
    // BMP ones the editions disagree on, units that are no character, NUL,
    // escapes, a cut supplementary character.
    Bytes unicode(const Form &f, size_t pieces) {
        Form layout = f;
        Bytes b;
        if (f.marked && pick(3) != 0) {
            layout = pick(2) ? unicodetest::little_endian(f) : f;
            b = unicodetest::mark(layout);
        }
        for (size_t i = 0; i < pieces; ++i) {
            Bytes piece;
            switch (pick(8)) {
            case 0:
            case 1:
            case 2: piece = unicodetest::encode(layout, {0x10000 + pick(0x100000)}); break;
            case 3: {
                static const uint32_t moved[] = {0xFE10, 0xE78D, 0x9FB4,  0xE81E,
                                                 0x1E3F, 0xE7C7, 0x20087, 0xE816};
                piece = unicodetest::encode(layout, {moved[pick(8)]});
                break;
            }
            case 4:
                piece = f.family == unicodetest::Family::utf8
                            ? Bytes{0xED, 0xA0, 0x80}
                            : unicodetest::unit_bytes(layout, {0xD800 + pick(0x800)});
                break;
            default: {
                Bytes a;
                ascii(a);
                piece = unicodetest::encode(layout, std::vector<uint32_t>(a.begin(), a.end()));
                break;
            }
            }
            b.insert(b.end(), piece.begin(), piece.end());
        }
        if (pick(4) == 0) {
            const Bytes cut = unicodetest::encode(layout, {0x20000});
            b.insert(b.end(), cut.begin(), cut.end() - 1);
        }
        return b;
    }

    uint32_t pick(uint32_t n) { return rng_.pick(n); }

private:
    void ascii(Bytes &b) {
        static const char *const pieces[] = {"A",      "text ", "IL--95", "IL--e5", "NI--0A",
                                             "IL--FF", "IL--4", "IL-",    "NI--4G", "x"};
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

uint32_t seed_of(const Form &f) {
    return 0x20220000u + (uint32_t)f.family * 16 + (f.little_endian ? 1 : 0) + (f.marked ? 2 : 0) +
           (f.desc == &ucs4be_desc ? 8 : 0);
}

class Gb2022ModuleChunking : public ::testing::TestWithParam<const Form *> {};

TEST_P(Gb2022ModuleChunking, RandomChunksAndRoomGiveTheOneCallResult) {
    const Form &form = *GetParam();
    TextMaker maker(seed_of(form));
    for (int sample = 0; sample < 40; ++sample) {
        const Bytes gb = maker.gb18030_2022(1 + maker.pick(30));
        const Bytes uni = maker.unicode(form, 1 + maker.pick(30));
        for (uint32_t flags : kModuleChunkingFlagSets) {
            const uint32_t seed = (uint32_t)sample * 977u + flags;
            icvtest::expect_random_chunks_give_one_call(to_module(form), gb, flags, seed);
            icvtest::expect_random_chunks_give_one_call(from_module(form), uni, flags, seed + 1);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A fixed text with supplementary characters beside every other kind of
// piece, split at every point, in small rooms: each four-byte code and each
// supplementary character is cut at each of its bytes.
TEST_P(Gb2022ModuleChunking, EverySplitPointAndSmallRooms) {
    const Form &form = *GetParam();
    const Bytes gb = icvtest::cat(
        {icvtest::bytes_of("A"), icvtest::bytes({0x95, 0x32, 0x82, 0x36, 0xA6, 0xD9}),
         icvtest::bytes({0xE3, 0x32, 0x9A, 0x35}), icvtest::bytes_of("IL--41IL-"),
         icvtest::bytes({0x80, 0x84, 0x31, 0xA5, 0x30}), icvtest::bytes_of("NI--e"),
         icvtest::bytes({0x00, 0x90, 0x30, 0x81, 0x30, 0x84, 0x31, 0x82, 0x36, 0x95})});
    const Bytes last = unicodetest::encode(form, {0x2A6D6});
    const Bytes uni = icvtest::cat(
        {form.marked ? unicodetest::mark(form) : Bytes{},
         unicodetest::encode(form, {'A', 0x20000, 0xFE10, 'I', 'L', '-', '-', '4', '1'}),
         unicodetest::encode(form, {0x10FFFF, 'N', 'I', '-', '-', 'e', 0, 0xE78D}),
         unicodetest::encode(form, {0x10000, 0x1F600}), Bytes(last.begin(), last.end() - 1)});
    for (uint32_t flags : kModuleChunkingFlagSets) {
        for (const auto &[module, input] :
             {std::pair{to_module(form), gb}, std::pair{from_module(form), uni}}) {
            icvtest::expect_every_split_gives_one_call(module, input, flags);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Every call of a random feeding, on the module and on the engine bound to
// copies of the same two descriptors.
TEST_P(Gb2022ModuleChunking, ModuleAndTheLoopThroughTheSlotsAgreeCallByCall) {
    const Form &form = *GetParam();
    const encoding_desc slot_gb = gb18030_2022_desc;
    const encoding_desc slot_form = *form.desc;
    TextMaker maker(seed_of(form) ^ 0x5A5Au);
    for (int sample = 0; sample < 30; ++sample) {
        const Bytes gb = maker.gb18030_2022(1 + maker.pick(30));
        const Bytes uni = maker.unicode(form, 1 + maker.pick(30));
        for (uint32_t flags : kModuleChunkingFlagSets) {
            const uint32_t seed = (uint32_t)sample * 131u + flags;
            struct Side {
                std::string module;
                const encoding_desc *from;
                const encoding_desc *to;
                const Bytes &input;
            } sides[] = {{to_module(form), &slot_gb, &slot_form, gb},
                         {from_module(form), &slot_form, &slot_gb, uni}};
            for (const Side &s : sides) {
                icvtest::ModuleConversion module(icvtest::module(s.module), (int32_t)flags);
                icvtest::EngineConversion slots(s.from, s.to, flags);
                const icvtest::Feeding a =
                    icvtest::feed(module, s.input, icvtest::random_chunks(seed));
                const icvtest::Feeding b =
                    icvtest::feed(slots, s.input, icvtest::random_chunks(seed));
                EXPECT_EQ(a.calls, b.calls)
                    << s.module << ", flags 0x" << std::hex << flags << ", input " << hex(s.input);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, Gb2022ModuleChunking, ::testing::ValuesIn(kTargets), form_name);

}  // namespace
