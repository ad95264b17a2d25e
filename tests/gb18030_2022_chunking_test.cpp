// SPDX-License-Identifier: MIT
// Property: for GB18030-2022 on either side of UCS-4BE, where a caller splits
// its input and how much output room it offers never changes the result.  Text
// with supplementary characters, codes that changed between the editions,
// four-byte codes without a value, values beyond Unicode, stray bytes, escape
// texts and an incomplete tail, converted through the engine's slot path in
// one call, must give the same bytes, stop at the same place with the same
// error as the same text fed in chunks with varying room, by a caller that
// does what real callers do: on EINVAL it presents the incomplete tail again
// with more input, on E2BIG it offers fresh room, on EILSEQ it stops; at the
// end it flushes.
//
// Every call gets a heap block of exactly the input it is offered (ASan
// catches a read past the input count) and guard bytes after the output room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/UCS-4.h"
#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/random.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;

// ---------------------------------------------------------------------------
// Text, one piece at a time

enum class Kind { valid, illegal, incomplete };

struct Piece {
    Bytes bytes;
    Kind kind;
};

struct Sample {
    Bytes input;
    std::vector<Piece> pieces;
};

enum class Direction { decode, encode };  // GB18030-2022 -> UCS-4BE, and back

using Rng = icvtest::Random;

unsigned pick(Rng &rng, unsigned lo, unsigned hi) { return rng.between(lo, hi); }
template <class T, size_t N>
const T &one_of(Rng &rng, const T (&items)[N]) {
    return items[pick(rng, 0, N - 1)];
}

Bytes code_bytes(uint32_t code) {
    unsigned char mb[4];
    size_t len = inc_to_mb(code, mb);
    return Bytes(mb, mb + len);
}

// The four-byte code with linear index k, counted from 0x81308130.
Bytes four_byte(uint32_t k) {
    return icvtest::bytes({static_cast<int>(0x81 + k / 12600),
                           static_cast<int>(0x30 + k / 1260 % 10),
                           static_cast<int>(0x81 + k / 10 % 126), static_cast<int>(0x30 + k % 10)});
}
constexpr uint32_t kBmpFourByteCodes = 39420;
constexpr uint32_t kFirstSupplementary = 189000;  // 0x90308130
constexpr uint32_t kFourByteCodes = 126 * 10 * 126 * 10;

const char *const kEscapes[] = {"IL--95", "IL--e3", "NI--82", "IL--36", "IL--9",  "IL--",
                                "IL-",    "I",      "NI--4G", "IX--41", "NIL--41"};

Piece text_piece(Direction d, const std::string &text) {
    Bytes b = d == Direction::decode ? icvtest::bytes_of(text) : icvtest::ucs4be_of(text);
    return {b, Kind::valid};
}

Piece random_gb_piece(Rng &rng) {
    static const uint32_t changed[] = {0xA6D9,     0xA6DA,     0xA6DB,    0xA8BC,
                                       0xFE51,     0xFE59,     0xFEA0,    0x84318236,
                                       0x84318237, 0x82359037, 0x8135F437};
    switch (pick(rng, 0, 13)) {
    case 0:
    case 1: return {icvtest::bytes({static_cast<int>(pick(rng, 0x00, 0x7F))}), Kind::valid};
    case 2: {
        unsigned t = pick(rng, 0, 189);
        return {icvtest::bytes({static_cast<int>(pick(rng, 0x81, 0xFE)),
                                static_cast<int>(t < 0x3F ? 0x40 + t : 0x41 + t)}),
                Kind::valid};
    }
    case 3: return {code_bytes(one_of(rng, changed)), Kind::valid};
    case 4: return {four_byte(pick(rng, 0, kBmpFourByteCodes - 1)), Kind::valid};
    case 5:
    case 6:
    case 7:
        return {four_byte(pick(rng, kFirstSupplementary, kFirstSupplementary + 0xFFFFF)),
                Kind::valid};
    case 8:
        return {four_byte(pick(rng, kBmpFourByteCodes, kFirstSupplementary - 1)), Kind::illegal};
    case 9:
        return {four_byte(pick(rng, kFirstSupplementary + 0x100000, kFourByteCodes - 1)),
                Kind::illegal};
    case 10: return {icvtest::bytes({pick(rng, 0, 1) ? 0x80 : 0xFF}), Kind::illegal};
    case 11:  // a lead byte, a digit, and a byte that cannot follow them
        return {icvtest::bytes({static_cast<int>(pick(rng, 0x81, 0xFE)), 0x35, 0x20}),
                Kind::illegal};
    default: return text_piece(Direction::decode, one_of(rng, kEscapes));
    }
}

uint32_t random_bmp_value(Rng &rng) {
    uint32_t u;
    do u = pick(rng, 0x80, 0xFFFD);
    while (u >= 0xD800 && u <= 0xDFFF);
    return u;
}

Piece random_ucs4_piece(Rng &rng) {
    static const uint32_t changed[] = {0xFE10, 0xFE11, 0xFE12, 0xE78D, 0xE78F, 0x1E3F,
                                       0xE7C7, 0x9FB4, 0xE81E, 0xE816, 0x20087};
    static const uint32_t illegal[] = {0xD800, 0xDBFF, 0xDC00,     0xDFFF,
                                       0xFFFE, 0xFFFF, 0x80000000, 0xFFFFFFFF};
    auto value = [](uint32_t u, Kind kind) { return Piece{icvtest::ucs4be({u}), kind}; };
    switch (pick(rng, 0, 11)) {
    case 0:
    case 1: return value(pick(rng, 0x00, 0x7F), Kind::valid);
    case 2: return value(random_bmp_value(rng), Kind::valid);
    case 3: return value(one_of(rng, changed), Kind::valid);
    case 4:
    case 5:
    case 6: return value(pick(rng, 0x10000, 0x10FFFF), Kind::valid);
    case 7: return value(0xFEFF, Kind::valid);  // a byte-order mark: no character
    case 8: return value(pick(rng, 0x110000, 0x7FFFFFFF), Kind::valid);  // non-identical
    case 9: return value(one_of(rng, illegal), Kind::illegal);
    default: return text_piece(Direction::encode, one_of(rng, kEscapes));
    }
}

Sample random_sample(Direction d, Rng &rng) {
    Sample s;
    const unsigned count = pick(rng, 0, 30);
    for (unsigned i = 0; i < count; ++i)
        s.pieces.push_back(d == Direction::decode ? random_gb_piece(rng) : random_ucs4_piece(rng));
    if (pick(rng, 0, 2) == 0) {  // an incomplete last character
        Bytes whole = d == Direction::decode
                          ? four_byte(pick(rng, kFirstSupplementary, kFirstSupplementary + 0xFFFFF))
                          : icvtest::ucs4be({pick(rng, 0x10000, 0x10FFFF)});
        whole.resize(pick(rng, 1, 3));
        s.pieces.push_back({whole, Kind::incomplete});
    }
    for (const Piece &p : s.pieces) s.input.insert(s.input.end(), p.bytes.begin(), p.bytes.end());
    return s;
}

// Where a whole conversion must stop, with which error, and the input offsets
// at which a call may stop: the ends of characters.  In GB18030 every byte of
// an ASCII piece (an escape text too) is a character.
struct Expectation {
    size_t stop = 0;
    int error = 0;
    std::vector<size_t> boundaries;
};

Expectation expect(Direction d, const Sample &s, uint32_t flags) {
    Expectation e;
    const bool illegal_policy =
        (flags & (FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE | FLAG_ILLEGAL_HEX)) != 0;
    size_t in = 0;
    e.boundaries.push_back(0);
    for (const Piece &p : s.pieces) {
        if (p.kind == Kind::incomplete || (p.kind == Kind::illegal && !illegal_policy)) {
            e.error = p.kind == Kind::incomplete ? EINVAL : EILSEQ;
            break;
        }
        const size_t unit = d == Direction::encode ? 4 : p.bytes[0] < 0x80 ? 1 : p.bytes.size();
        for (size_t i = unit; i <= p.bytes.size(); i += unit) e.boundaries.push_back(in + i);
        in += p.bytes.size();
    }
    e.stop = in;
    return e;
}

// ---------------------------------------------------------------------------
// Feeding through the slots

using icvtest::CallResult;
using icvtest::Feeding;

std::unique_ptr<icvtest::Conversion> open_conversion(Direction d, uint32_t flags) {
    if (d == Direction::decode)
        return std::make_unique<icvtest::EngineConversion>(&gb18030_2022_desc, &ucs4be_desc, flags);
    return std::make_unique<icvtest::EngineConversion>(&ucs4be_desc, &gb18030_2022_desc, flags);
}

// What every call must keep to, and where the caller is: the input consumed
// so far ends on a character boundary.
bool keeps_to(const Feeding &f, const Expectation &want) {
    if (!icvtest::call_keeps_to_errors(f.calls.back())) return false;
    const size_t pos = f.outcome.consumed;
    EXPECT_TRUE(std::find(want.boundaries.begin(), want.boundaries.end(), pos) !=
                want.boundaries.end())
        << "stopped inside a character at input offset " << pos;
    return !::testing::Test::HasFailure();
}

Feeding feed(Direction d, uint32_t flags, const Bytes &input, const Expectation &want,
             const icvtest::Schedule &schedule) {
    std::unique_ptr<icvtest::Conversion> conv = open_conversion(d, flags);
    return icvtest::feed(*conv, input, schedule,
                         [&](const Feeding &f) { return keeps_to(f, want); });
}

// The whole input in one call with ample room, then a flush, which has room
// for all it holds.
CallResult convert_whole(Direction d, uint32_t flags, const Bytes &input, const Expectation &want) {
    const Feeding whole = feed(d, flags, input, want, icvtest::whole_input(96 * input.size() + 8));
    EXPECT_EQ(whole.calls.back().result, 0u)
        << "flush failed, errno " << icvtest::errno_name(whole.calls.back().error);
    return whole.outcome;
}

const uint32_t kFlagSets[] = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_REPLACE,
    FLAG_ILLEGAL_HEX,
    FLAG_NON_ID_HEX | FLAG_ILLEGAL_HEX,
    FLAG_NON_ID_DISCARD | FLAG_ILLEGAL_REPLACE,
    // Restoring escapes holds characters from call to call until the flush.
    FLAG_RESTORE_ILLEGAL_HEX,
    FLAG_RESTORE_ILLEGAL_HEX | FLAG_ILLEGAL_HEX,
    FLAG_RESTORE_NON_ID_HEX | FLAG_NON_ID_HEX | FLAG_ILLEGAL_REPLACE,
};

const char *name(Direction d) {
    return d == Direction::decode ? "GB18030-2022 -> UCS-4BE" : "UCS-4BE -> GB18030-2022";
}

TEST(Gb2022Chunking, RandomChunksAndRoomGiveTheOneCallResult) {
    for (Direction d : {Direction::decode, Direction::encode}) {
        SCOPED_TRACE(name(d));
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            Rng rng(seed);
            const Sample sample = random_sample(d, rng);
            SCOPED_TRACE(::testing::Message()
                         << "seed " << seed << ", input " << hex(sample.input));
            for (uint32_t flags : kFlagSets) {
                SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
                const Expectation want = expect(d, sample, flags);
                const CallResult whole = convert_whole(d, flags, sample.input, want);
                EXPECT_EQ(whole.consumed, want.stop);
                EXPECT_EQ(whole.error, want.error);
                const Feeding chunked =
                    feed(d, flags, sample.input, want, icvtest::random_chunks(seed ^ 0x9E3779B9u));
                icvtest::expect_same_conversion(chunked.outcome, whole);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A fixed text per direction, split at every byte (so every supplementary
// character is cut at each of its bytes), with small fixed output rooms.
TEST(Gb2022Chunking, EverySplitPointAndSmallRooms) {
    auto gb = [](std::initializer_list<int> b, Kind k = Kind::valid) {
        return Piece{icvtest::bytes(b), k};
    };
    auto u = [](uint32_t v, Kind k = Kind::valid) { return Piece{icvtest::ucs4be({v}), k}; };
    const Direction D = Direction::decode, E = Direction::encode;
    const std::vector<Piece> texts[] = {
        {gb({0x41}), gb({0x95, 0x32, 0x82, 0x36}), text_piece(D, "IL--95"), gb({0xA6, 0xD9}),
         gb({0x84, 0x31, 0x82, 0x36}), text_piece(D, "IL-"), gb({0xE3, 0x32, 0x9A, 0x35}),
         gb({0xE3, 0x32, 0x9A, 0x36}, Kind::illegal), gb({0x90, 0x30, 0x81, 0x30}),
         text_piece(D, "NI--e"), gb({0x84, 0x31, 0xA5, 0x30}, Kind::illegal), gb({0xFE, 0x51}),
         gb({0x00}), gb({0x81, 0x35, 0xF4, 0x37}), gb({0x95, 0x32, 0x82}, Kind::incomplete)},
        {u(0x41), u(0x20000), text_piece(E, "IL--95IL--32IL--82IL--36"), u(0xFE10), u(0x110000),
         u(0xE78D), u(0xD800, Kind::illegal), u(0x10FFFF), text_piece(E, "NI--0"), u(0xFEFF),
         u(0x1E3F), u(0x10000), Piece{icvtest::bytes({0x00, 0x02, 0x00}), Kind::incomplete}},
    };
    for (Direction d : {D, E}) {
        SCOPED_TRACE(name(d));
        Sample s;
        s.pieces = texts[d == D ? 0 : 1];
        for (const Piece &p : s.pieces)
            s.input.insert(s.input.end(), p.bytes.begin(), p.bytes.end());
        for (uint32_t flags : kFlagSets) {
            SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
            const Expectation want = expect(d, s, flags);
            const CallResult whole = convert_whole(d, flags, s.input, want);
            EXPECT_EQ(whole.consumed, want.stop);
            EXPECT_EQ(whole.error, want.error);
            for (size_t room : {1, 3, 4, 5, 7, 24, 25, 1000}) {
                for (size_t at = 0; at <= s.input.size(); ++at) {
                    SCOPED_TRACE(::testing::Message() << "room " << room << ", split at " << at);
                    const Feeding chunked =
                        feed(d, flags, s.input, want, icvtest::chunks_of({at}, room));
                    icvtest::expect_same_conversion(chunked.outcome, whole);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
