// SPDX-License-Identifier: MIT
// Modules of pairs that compose two code sets' reader and writer without a
// Unicode form on both sides of a pair loop: GBK and GB2312 with UTF-8 both
// ways, the editions of GB18030 into each other, and code sets into
// themselves.  Loaded by file name, as a host does:
// - the policies act as for any direct pair: an error stops at the source's
//   byte, illegal input is the source's, a character the target cannot hold
//   is the target's, an escape names the source's bytes and a restored one
//   gives them back;
// - the chunking property, on random text and on a fixed text split at every
//   point;
// - the module against the engine's loop through the slots of copies of the
//   same descriptors, call by call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-8.h"
#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/loaded_module.h"
#include "support/module_chunking.h"
#include "support/random.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::kFail;

std::string text_of(const Bytes &b) { return std::string(b.begin(), b.end()); }

// ---------------------------------------------------------------------------
// Policies

struct PolicyCase {
    const char *module;
    Bytes input;
    uint32_t flags;
    std::string output;
    size_t result;  // kFail: the call fails with `error`
    int error;
    size_t consumed;  // with the error
};

TEST(ComposedModules, PoliciesActAsForADirectPair) {
    const Bytes euro_gbk = bytes({0x80});
    const PolicyCase cases[] = {
        // Illegal input is the source's, stopped at its first byte or
        // replaced by the target's replacement character.
        {"GBK@UTF-8.so", bytes({0x41, 0xA2, 0xE3, 0x42}), 0, "A", kFail, EILSEQ, 1},
        {"GBK@UTF-8.so", bytes({0x41, 0xA2, 0xE3, 0x42}), FLAG_ILLEGAL_HEX, "AIL--A2IL--E3B", 0, 0,
         4},
        {"GBK@UTF-8.so", bytes({0xFF, 0x80}), FLAG_ILLEGAL_REPLACE, "\xEF\xBF\xBD\xE2\x82\xAC", 0,
         0, 2},
        {"UTF-8@GBK.so", bytes_of("A\xFF\xE2\x82\xAC"), FLAG_ILLEGAL_REPLACE, "A?\x80", 0, 0, 5},
        {"GB2312@GBK.so", bytes({0x41, 0x81, 0x40}), 0, "A", kFail, EILSEQ, 1},
        // A character the target cannot hold is counted, replaced or shown
        // in the source's bytes.
        {"UTF-8@GBK.so",
         bytes_of("A\xC3\xB6"
                  "B"),
         0, "A?B", 1, 0, 4},
        {"UTF-8@GBK.so",
         bytes_of("A\xC3\xB6"
                  "B"),
         FLAG_NON_ID_HEX, "ANI--C3NI--B6B", 1, 0, 4},
        {"GB2312@GBK.so", bytes({0xA1, 0xA4, 0xA1, 0xAA}), FLAG_NON_ID_HEX, "NI--A1NI--A4\xA8\x44",
         1, 0, 4},
        {"GB18030-2022@GB18030.so", bytes({0x95, 0x32, 0x82, 0x36}), FLAG_NON_ID_HEX,
         "NI--95NI--32NI--82NI--36", 1, 0, 4},
        // Escapes give back the source's bytes, whatever the target.
        {"GBK@UTF-8.so", bytes_of("NI--C3NI--B6!"), FLAG_RESTORE_NON_ID_HEX, "\xC3\xB6!", 0, 0, 13},
        {"UTF-8@GBK.so", bytes_of("IL--80"), FLAG_RESTORE_ILLEGAL_HEX, text_of(euro_gbk), 0, 0, 6},
        // Between the editions: a code that moved keeps its character.
        {"GB18030@GB18030-2022.so", bytes({0xA6, 0xD9, 0x95, 0x32, 0x82, 0x36}), 0,
         "\x84\x31\x82\x36", kFail, EILSEQ, 2},
        // Into itself every character is read and mapped: a code without a
        // value is illegal input, as it is into any other code set.
        {"GB18030@GB18030.so", bytes({0x41, 0x84, 0x31, 0xA5, 0x30}), 0, "A", kFail, EILSEQ, 1},
        {"GBK@GBK.so", bytes({0x80, 0xAA, 0xA1}), FLAG_ILLEGAL_HEX, "\x80IL--AAIL--A1", 0, 0, 3},
        {"UTF-8@UTF-8.so", bytes_of("\xC3\xA9\xED\xA0\x80"), 0, "\xC3\xA9", kFail, EILSEQ, 2},
        {"UTF-16@UTF-16.so", bytes({0xFF, 0xFE, 0x41, 0x00}), 0, std::string("\xFE\xFF\x00\x41", 4),
         0, 0, 4},
    };
    for (const PolicyCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.module << ", flags 0x" << std::hex << c.flags
                                          << ", input " << hex(c.input));
        const CallResult r =
            icvtest::convert_once(icvtest::module(c.module), c.input, (int32_t)c.flags);
        EXPECT_EQ(hex(r.output), hex(Bytes(c.output.begin(), c.output.end())));
        EXPECT_EQ(r.result, c.result);
        if (c.result == kFail) {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

// A character is written whole or not at all: with room for less, the call
// stops in front of it.
TEST(ComposedModules, CharactersAreWrittenWhole) {
    const CallResult r =
        icvtest::convert_once(icvtest::module("GBK@UTF-8.so"), bytes({0x41, 0xB0, 0xA1}), 0, 3);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(hex(r.output), "41");
}

// ---------------------------------------------------------------------------
// Chunking and the loop through the slots

struct Pair {
    const char *module;
    const encoding_desc *from;
    const encoding_desc *to;
};

const Pair kPairs[] = {
    {"GBK@UTF-8.so", &gbk_desc, &utf8_desc},
    {"UTF-8@GBK.so", &utf8_desc, &gbk_desc},
    {"GB2312@UTF-8.so", &gb2312_desc, &utf8_desc},
    {"UTF-8@GB2312.so", &utf8_desc, &gb2312_desc},
    {"GB18030@GB18030-2022.so", &gb18030_desc, &gb18030_2022_desc},
    {"GB18030-2022@GB18030.so", &gb18030_2022_desc, &gb18030_desc},
    {"GBK@GB18030-2022.so", &gbk_desc, &gb18030_2022_desc},
    {"UTF-16@UTF-8.so", &utf16_desc, &utf8_desc},
    {"GB18030@GB18030.so", &gb18030_desc, &gb18030_desc},
    {"UTF-8@UTF-8.so", &utf8_desc, &utf8_desc},
};

std::string pair_name(const ::testing::TestParamInfo<const Pair *> &p) {
    std::string name;
    for (const char *c = p.param->module; *c != '.'; ++c)
        name += (*c == '@') ? '_' : (*c == '-' ? 'x' : *c);
    return name;
}

// Text of the source code set: characters that the target holds and ones it
// does not, illegal and cut sequences, NUL, escapes whole and broken.
Bytes random_text(const encoding_desc *from, icvtest::Random &rng, size_t pieces) {
    static const std::vector<Bytes> gbk = {
        bytes({0x80}),       bytes({0xB0, 0xA1}), bytes({0x81, 0x40}), bytes({0xA1, 0xA4}),
        bytes({0xA2, 0xE3}), bytes({0xFF}),       bytes({0x81, 0x30}), bytes({0xAA, 0xA1})};
    static const std::vector<Bytes> gb2312 = {bytes({0xB0, 0xA1}), bytes({0xA1, 0xA4}),
                                              bytes({0xA1, 0xAA}), bytes({0x80}),
                                              bytes({0x81, 0x40}), bytes({0xD7, 0xFA})};
    static const std::vector<Bytes> gb18030 = {bytes({0xB0, 0xA1}),
                                               bytes({0xA6, 0xD9}),
                                               bytes({0x84, 0x31, 0x82, 0x36}),
                                               bytes({0x95, 0x32, 0x82, 0x36}),
                                               bytes({0x81, 0x30, 0x81, 0x30}),
                                               bytes({0x84, 0x31, 0xA5, 0x30}),
                                               bytes({0x80}),
                                               bytes({0x81, 0x7F})};
    static const std::vector<Bytes> utf8 = {bytes_of("\xE5\x95\x8A"),     bytes_of("\xE2\x82\xAC"),
                                            bytes_of("\xC3\xB6"),         bytes_of("\xE3\x83\xBB"),
                                            bytes_of("\xF0\xA0\x80\x80"), bytes({0xFF}),
                                            bytes({0xED, 0xA0, 0x80}),    bytes({0xE5, 0x95})};
    static const std::vector<Bytes> utf16 = {bytes({0xFE, 0xFF}), bytes({0x55, 0x4A}),
                                             bytes({0x20, 0xAC}), bytes({0xD8, 0x40, 0xDC, 0x00}),
                                             bytes({0xDC, 0x00}), bytes({0x00, 0x00})};
    static const char *const ascii[] = {"A",      "text ", "IL--80", "IL--e5", "NI--C3",
                                        "IL--FF", "IL--4", "IL-",    "NI--4G"};
    const std::vector<Bytes> &own = from == &gbk_desc      ? gbk
                                    : from == &gb2312_desc ? gb2312
                                    : from == &utf8_desc   ? utf8
                                    : from == &utf16_desc  ? utf16
                                                           : gb18030;
    Bytes b;
    for (size_t i = 0; i < pieces; ++i) {
        Bytes piece;
        if (rng.pick(2) == 0) {
            piece = own[rng.pick((uint32_t)own.size())];
        } else {
            const char *a = ascii[rng.pick(sizeof ascii / sizeof ascii[0])];
            piece = bytes_of(a);
            if (from == &utf16_desc) {  // UTF-16BE units of the ASCII text
                Bytes units;
                for (unsigned char c : piece) units.insert(units.end(), {0, c});
                piece = units;
            }
        }
        b.insert(b.end(), piece.begin(), piece.end());
    }
    if (rng.pick(4) == 0) {
        const Bytes &last = own[rng.pick((uint32_t)own.size())];
        b.insert(b.end(), last.begin(), last.end() - 1);
    }
    return b;
}

class ComposedModuleChunking : public ::testing::TestWithParam<const Pair *> {};

TEST_P(ComposedModuleChunking, RandomChunksAndRoomGiveTheOneCallResult) {
    const Pair &p = *GetParam();
    icvtest::Random rng(0xC0350000u + (uint32_t)(&p - kPairs));
    for (int sample = 0; sample < 30; ++sample) {
        const Bytes input = random_text(p.from, rng, 1 + rng.pick(30));
        for (uint32_t flags : icvtest::kModuleChunkingFlagSets) {
            icvtest::expect_random_chunks_give_one_call(p.module, input, flags,
                                                        (uint32_t)sample * 977u + flags);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST_P(ComposedModuleChunking, EverySplitPointAndSmallRooms) {
    const Pair &p = *GetParam();
    icvtest::Random rng(0x5B117000u + (uint32_t)(&p - kPairs));
    const Bytes input = random_text(p.from, rng, 16);
    for (uint32_t flags : icvtest::kModuleChunkingFlagSets) {
        icvtest::expect_every_split_gives_one_call(p.module, input, flags);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_P(ComposedModuleChunking, ModuleAndTheLoopThroughTheSlotsAgreeCallByCall) {
    const Pair &p = *GetParam();
    const encoding_desc from = *p.from, to = *p.to;  // copies: no pair loop, two descriptors
    icvtest::Random rng(0xD1FF0000u + (uint32_t)(&p - kPairs));
    for (int sample = 0; sample < 20; ++sample) {
        const Bytes input = random_text(p.from, rng, 1 + rng.pick(30));
        for (uint32_t flags : icvtest::kModuleChunkingFlagSets) {
            const uint32_t seed = (uint32_t)sample * 131u + flags;
            icvtest::ModuleConversion module(icvtest::module(p.module), (int32_t)flags);
            icvtest::EngineConversion slots(&from, &to, flags);
            const icvtest::Feeding a = icvtest::feed(module, input, icvtest::random_chunks(seed));
            const icvtest::Feeding b = icvtest::feed(slots, input, icvtest::random_chunks(seed));
            EXPECT_EQ(a.calls, b.calls)
                << p.module << ", flags 0x" << std::hex << flags << ", input " << hex(input);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ComposedModuleChunking, ::testing::ValuesIn([] {
                             std::vector<const Pair *> all;
                             for (const Pair &p : kPairs) all.push_back(&p);
                             return all;
                         }()),
                         pair_name);

}  // namespace
