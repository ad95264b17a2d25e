// SPDX-License-Identifier: MIT
// Properties of the policies on random input, through the built modules.
//
// Chunking: for every combination of the illegal-input and restore bits, one
// call over the whole input plus a flush gives the same bytes, result, error
// and consumption as any way of feeding it in pieces with any output room
// (escapes split anywhere, calls that run out of room retried with more).
//
// Round trip: GB18030 -> UCS-4BE escaping illegal input, then UCS-4BE ->
// GB18030 restoring the escapes, gives back the original bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/chunk_feeder.h"
#include "support/random.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::CallResult;
using icvtest::hex;

using icvtest::kFail;

constexpr uint32_t kBits[] = {FLAG_ILLEGAL_REPLACE, FLAG_ILLEGAL_DISCARD, FLAG_ILLEGAL_HEX,
                              FLAG_RESTORE_ILLEGAL_HEX, FLAG_RESTORE_NON_ID_HEX};
constexpr uint32_t kCombinations = 1u << (sizeof kBits / sizeof kBits[0]);

uint32_t flags_of(uint32_t combination) { return icvtest::flags_of(combination, kBits); }

using icvtest::Random;

void append(Bytes &b, const Bytes &piece) { b.insert(b.end(), piece.begin(), piece.end()); }
void append(Bytes &b, const char *text) { append(b, icvtest::bytes_of(text)); }

// Input rich in escapes, escapes that nearly are, and the characters that
// break them.
Bytes escape_rich_input(Random &rnd) {
    static const char *const texts[] = {"IL--41", "NI--7f", "IIL--41", "NIL--41",  "IL-IL--41",
                                        "IL--4",  "IL--G1", "il--4a",  "NI--FF",   "IL--",
                                        "NI-",    "I",      "N",       "L",        "-",
                                        "4",      "a",      "xyz",     "ILIL--41", "NNI--00"};
    static const Bytes others[] = {
        icvtest::bytes({0x80}),                    // stray byte
        icvtest::bytes({0xFF}),                    // stray byte
        icvtest::bytes({0x00}),                    // NUL
        icvtest::bytes({0x81, 0x20}),              // two-byte bad sequence
        icvtest::bytes({0x81, 0x30, 0x20}),        // three-byte bad sequence
        icvtest::bytes({0xB0, 0xA1}),              // two-byte character
        icvtest::bytes({0x81, 0x30, 0x81, 0x30}),  // four-byte character
        icvtest::bytes({0x90, 0x30, 0x81, 0x30}),  // four-byte code without a value
    };
    static const Bytes tails[] = {icvtest::bytes({0x81}), icvtest::bytes({0x81, 0x30}),
                                  icvtest::bytes({0x81, 0x30, 0x81})};
    Bytes b;
    for (uint32_t n = rnd.pick(10); n > 0; --n) {
        if (rnd.pick(3) == 0)
            append(b, others[rnd.pick(std::size(others))]);
        else
            append(b, texts[rnd.pick(std::size(texts))]);
    }
    if (rnd.pick(5) == 0) append(b, tails[rnd.pick(std::size(tails))]);
    return b;
}

// One call over the whole input with ample room, then a flush.
CallResult one_call(const icvtest::Module &m, uint32_t flags, const Bytes &in) {
    icvtest::ModuleConversion c(m, static_cast<int32_t>(flags));
    return icvtest::feed(c, in, icvtest::whole_input(24 * in.size() + 24 * 6 + 64)).outcome;
}

// Feeds the input the way a caller with small buffers would: pieces of
// random length, each call's room chosen by `room_of`.
CallResult chunked(const icvtest::Module &m, uint32_t flags, const Bytes &in, Random &rnd,
                   const std::function<size_t()> &room_of) {
    icvtest::ModuleConversion c(m, static_cast<int32_t>(flags));
    const icvtest::Schedule pieces{[&] { return static_cast<size_t>(1 + rnd.pick(8)); }, room_of};
    return icvtest::feed(c, in, pieces).outcome;
}

TEST(PolicyProperties, ChunkingDoesNotMatter) {
    const icvtest::Module &m = icvtest::gb18030_to_ucs4be();
    Random rnd(20240611);
    for (uint32_t combination = 0; combination < kCombinations; ++combination) {
        const uint32_t flags = flags_of(combination);
        for (int sample = 0; sample < 150; ++sample) {
            const Bytes in = escape_rich_input(rnd);
            const CallResult want = one_call(m, flags, in);
            // Random room, small output windows, and one byte of room at a time.
            const std::function<size_t()> rooms[] = {
                [&] { return static_cast<size_t>(rnd.pick(48)); },
                [&] { return static_cast<size_t>(1 + rnd.pick(8)); },
                [] { return size_t{1}; },
                [] { return size_t{4096}; },
            };
            for (const auto &room_of : rooms) {
                const CallResult got = chunked(m, flags, in, rnd, room_of);
                if (got != want) {
                    ADD_FAILURE() << "flags 0x" << std::hex << flags << std::dec << " input ["
                                  << hex(in) << "]\n chunked: " << got << "\n one call: " << want;
                    return;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Round trip

// Random bytes, with more than their share of GB18030 structure.
Bytes random_bytes(Random &rnd) {
    Bytes b;
    for (uint32_t n = rnd.pick(24); n > 0; --n) {
        switch (rnd.pick(6)) {
        case 0:  // any byte
            b.push_back(static_cast<unsigned char>(rnd.pick(256)));
            break;
        case 1:  // ASCII
            b.push_back(static_cast<unsigned char>(rnd.pick(128)));
            break;
        case 2:  // lead and any byte
            b.push_back(static_cast<unsigned char>(0x81 + rnd.pick(126)));
            b.push_back(static_cast<unsigned char>(rnd.pick(256)));
            break;
        case 3:  // lead, digit, any, any
            b.push_back(static_cast<unsigned char>(0x81 + rnd.pick(126)));
            b.push_back(static_cast<unsigned char>(0x30 + rnd.pick(10)));
            b.push_back(static_cast<unsigned char>(rnd.pick(256)));
            b.push_back(static_cast<unsigned char>(rnd.pick(256)));
            break;
        case 4:  // four-byte, mostly with a value
            b.push_back(static_cast<unsigned char>(0x81 + rnd.pick(5)));
            b.push_back(static_cast<unsigned char>(0x30 + rnd.pick(10)));
            b.push_back(static_cast<unsigned char>(0x81 + rnd.pick(126)));
            b.push_back(static_cast<unsigned char>(0x30 + rnd.pick(10)));
            break;
        default:  // text that starts escapes without finishing them
            append(b, rnd.pick(2) ? "IL--" : "IL-");
            break;
        }
    }
    return b;
}

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Text that the restoring direction would take for an escape with the
// prefix "IL--" (or also "NI--").
bool has_escape_text(const Bytes &b, bool non_id_too = false) {
    for (size_t i = 0; i + 6 <= b.size(); ++i) {
        const bool il = b[i] == 'I' && b[i + 1] == 'L';
        const bool ni = non_id_too && b[i] == 'N' && b[i + 1] == 'I';
        if ((il || ni) && b[i + 2] == '-' && b[i + 3] == '-' && is_hex_digit(b[i + 4]) &&
            is_hex_digit(b[i + 5]))
            return true;
    }
    return false;
}

// The UCS-4 reader skips U+FEFF and refuses U+FFFE and U+FFFF, so text
// holding them cannot come back.
bool has_unreadable_value(const Bytes &ucs4) {
    for (size_t i = 0; i + 4 <= ucs4.size(); i += 4) {
        uint32_t v = static_cast<uint32_t>(ucs4[i]) << 24 |
                     static_cast<uint32_t>(ucs4[i + 1]) << 16 |
                     static_cast<uint32_t>(ucs4[i + 2]) << 8 | ucs4[i + 3];
        if (v == 0xFEFF || v == 0xFFFE || v == 0xFFFF) return true;
    }
    return false;
}

TEST(PolicyProperties, EscapedBytesComeBack) {
    const icvtest::Module &to_ucs4 = icvtest::gb18030_to_ucs4be();
    const icvtest::Module &back = icvtest::ucs4be_to_gb18030();
    Random rnd(777);
    int tried = 0;
    int with_escapes = 0;
    while (tried < 2000) {
        const Bytes original = random_bytes(rnd);
        if (has_escape_text(original)) continue;
        const CallResult ucs4 = one_call(to_ucs4, FLAG_ILLEGAL_HEX, original);
        if (ucs4.result == kFail) {
            ASSERT_EQ(ucs4.error, EINVAL) << hex(original);  // incomplete last character
            continue;
        }
        if (has_unreadable_value(ucs4.output)) continue;
        ++tried;
        if (one_call(to_ucs4, 0, original).result == kFail) ++with_escapes;

        const CallResult restored = one_call(back, FLAG_RESTORE_ILLEGAL_HEX, ucs4.output);
        EXPECT_EQ(restored.result, 0u);
        ASSERT_EQ(hex(restored.output), hex(original))
            << "through UCS-4BE [" << hex(ucs4.output) << "]";
        const CallResult in_pieces = chunked(back, FLAG_RESTORE_ILLEGAL_HEX, ucs4.output, rnd,
                                             [&] { return static_cast<size_t>(rnd.pick(12)); });
        ASSERT_EQ(hex(in_pieces.output), hex(original))
            << "in pieces, through [" << hex(ucs4.output) << "]";
    }
    EXPECT_GT(with_escapes, tried / 4) << "the inputs should hold illegal bytes";
}

// The other way round: UCS-4BE values that GB18030 cannot hold (above U+FFFF)
// become "NI--" escapes of their four bytes, illegal values (surrogates)
// "IL--" escapes, and restoring both gives back the UCS-4BE bytes.  The
// result counts the non-identical values.
TEST(PolicyProperties, NonIdenticalEscapesComeBack) {
    const icvtest::Module &to_gb = icvtest::ucs4be_to_gb18030();
    const icvtest::Module &back = icvtest::gb18030_to_ucs4be();
    Random rnd(4242);
    for (int sample = 0; sample < 500; ++sample) {
        std::vector<uint32_t> values;
        size_t non_identical = 0;
        for (uint32_t n = rnd.pick(12); n > 0; --n) {
            uint32_t v;
            switch (rnd.pick(5)) {
            case 0: v = "INL-4x"[rnd.pick(6)]; break;  // escape-like letters, never a whole escape
            case 1: v = 0x10000 + rnd.pick(0x7FFF0000); break;
            case 2: v = 0xD800 + rnd.pick(0x800); break;
            default: v = 0x80 + rnd.pick(0xFE00 - 0x80); break;  // below U+FEFF, skipping ASCII
            }
            if (v >= 0xD800 && v < 0xE000 && rnd.pick(2))
                v = 0xE000 + (v & 0x7FF);  // some private use
            if (v >= 0x10000) ++non_identical;
            values.push_back(v);
        }
        Bytes original, text;  // text: the ASCII values, others as a gap
        for (uint32_t v : values) {
            append(original, icvtest::ucs4be({v}));
            text.push_back(v < 0x80 ? static_cast<unsigned char>(v) : 0x01);
        }
        if (has_escape_text(text, true)) continue;

        const CallResult gb = one_call(to_gb, FLAG_NON_ID_HEX | FLAG_ILLEGAL_HEX, original);
        ASSERT_EQ(gb.result, non_identical) << hex(original);
        const CallResult restored =
            one_call(back, FLAG_RESTORE_NON_ID_HEX | FLAG_RESTORE_ILLEGAL_HEX, gb.output);
        ASSERT_EQ(restored.result, 0u);
        ASSERT_EQ(hex(restored.output), hex(original))
            << "through GB18030 [" << hex(gb.output) << "]";
    }
}

}  // namespace
