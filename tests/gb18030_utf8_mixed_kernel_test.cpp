// SPDX-License-Identifier: MIT
// The mixed-character run of GB18030 -> UTF-8 against the scalar framing and
// lookup (gb18030_frame, gb18030_to_ucs4, utf8_store): one character alone
// takes exactly what the scalar path converts without a rule of the step,
// for every first and second byte and every four-byte code near the table,
// and runs stop where their contract says.  The differential tests compare
// whole conversions; these also show that the run takes what it should.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UTF-8.h"
#include "kernels/gb18030_utf8_mixed_scalar.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::hex;

constexpr unsigned char kNoStops[3] = {MSB, MSB, MSB};
constexpr unsigned char kEscapeStops[3] = {'N', 'I', 0x00};
constexpr unsigned char kGuard = 0xEE;

// The UTF-8 the scalar path writes for the character at in[0 .. 4) when it
// converts it without a rule of the step (whole, well formed, with a value,
// no stop byte), with its length in *len; empty otherwise.
Bytes scalar_plain(const unsigned char *in, const unsigned char stop[3], size_t *len) {
    int32_t error = 0;
    const int32_t n = gb18030_frame(in, 4, &error);
    uint32_t u = 0;
    if (error != 0 || !gb18030_to_ucs4(in, (size_t)n, &u)) return {};
    if (n == 1 && (in[0] == stop[0] || in[0] == stop[1] || in[0] == stop[2])) return {};
    unsigned char out[4];
    *len = (size_t)n;
    return Bytes(out, out + utf8_store(out, u));
}

struct RunResult {
    size_t consumed;
    Bytes output;
};

// The run on input with `room` bytes of output room; checks that nothing is
// written past the room.
RunResult mixed_run(const Bytes &input, size_t room, const unsigned char stop[3]) {
    Bytes out(room + 8, kGuard);
    unsigned char *o = out.data();
    const size_t consumed =
        gb18030_mixed_run_utf8(input.data(), input.size(), &o, out.data() + room, stop);
    for (size_t i = room; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "wrote past the room, input [" << hex(input) << "]";
    return {consumed, Bytes(out.data(), o)};
}

// One character in four bytes: the run takes it when the scalar path would
// convert it plainly, and then exactly its bytes and its UTF-8.
void check_one(const Bytes &input, const unsigned char stop[3], bool ascii_taken) {
    size_t len = 0;
    const Bytes want = scalar_plain(input.data(), stop, &len);
    const bool taken_ok = !want.empty() && (len > 1 || ascii_taken);
    const RunResult r = mixed_run(input, 4, stop);
    if (!taken_ok) {
        ASSERT_EQ(r.consumed, 0u) << "[" << hex(input) << "]";
        ASSERT_TRUE(r.output.empty()) << "[" << hex(input) << "]";
        return;
    }
    ASSERT_EQ(r.consumed, len) << "[" << hex(input) << "]";
    ASSERT_EQ(hex(r.output), hex(want)) << "[" << hex(input) << "]";
}

TEST(Gb18030Utf8MixedRun, EveryFirstAndSecondByteAsTheScalarPathTakesIt) {
    // Behind the pair, bytes that make a four-byte form, a broken one, or
    // ASCII, so that each first two bytes are read in every kind of context.
    const unsigned char behind[][2] = {{0x81, 0x30}, {0xFE, 0x39}, {0x80, 0x30}, {0xFF, 0x30},
                                       {0x81, 0x3A}, {0x81, 0x2F}, {0x41, 0x42}};
    for (uint32_t v = 0; v < 0x10000; ++v)
        for (const auto &b : behind) {
            const Bytes input = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v),
                                 b[0], b[1]};
            check_one(input, kNoStops, true);
            check_one(input, kEscapeStops, false);
        }
}

TEST(Gb18030Utf8MixedRun, EveryFourByteCodeNearTheTableAsTheScalarPathTakesIt) {
    // First bytes 0x80-0x85 and the last: the table's codes, the codes just
    // beyond it, and first bytes that start nothing.
    for (unsigned b0 : {0x80u, 0x81u, 0x82u, 0x83u, 0x84u, 0x85u, 0xFEu, 0xFFu})
        for (unsigned b1 = 0x30; b1 <= 0x39; ++b1)
            for (unsigned b2 = 0x7F; b2 <= 0xFF; ++b2)
                for (unsigned b3 = 0x2F; b3 <= 0x3A; ++b3)
                    check_one({static_cast<unsigned char>(b0), static_cast<unsigned char>(b1),
                               static_cast<unsigned char>(b2), static_cast<unsigned char>(b3)},
                              kNoStops, true);
}

// Where a run of several characters stops.  A and B: four-byte forms (U+00A5
// and U+361B, two and three UTF-8 bytes), C: a two-byte character (U+554A).
TEST(Gb18030Utf8MixedRun, RunsStopWhereTheContractSays) {
    const Bytes A = {0x81, 0x30, 0x84, 0x36}, B = {0x82, 0x30, 0xA6, 0x33}, C = {0xB0, 0xA1};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    struct Case {
        const char *what;
        Bytes input;
        size_t room;
        const unsigned char *stop;
        size_t consumed;
    };
    const Case cases[] = {
        {"four-byte, two-byte and ASCII between", cat({A, C, {'x'}, B, A, {0, 0, 0}}), 64, kNoStops,
         15},
        {"in front of a stop byte", cat({A, {'I'}, B}), 64, kEscapeStops, 4},
        {"in front of any one-byte character where there are stop bytes", cat({A, {'x'}, B}), 64,
         kEscapeStops, 4},
        {"in front of a code beyond the table", cat({A, {0x84, 0x31, 0xA5, 0x30}, A}), 64, kNoStops,
         4},
        {"in front of a bad fourth byte", cat({A, B, {0x81, 0x30, 0x81, 0x41}}), 64, kNoStops, 8},
        {"in front of a stray byte", cat({A, {0x80}, A}), 64, kNoStops, 4},
        {"fewer than four bytes left", cat({A, C, {'x'}}), 64, kNoStops, 4},
        {"fewer than four bytes of room", cat({A, B, A, A}), 7, kNoStops, 8},
        {"four bytes of room for the last character", cat({A, B, A, A}), 11, kNoStops, 16},
        {"after four characters that are not four-byte forms", cat({A, C, C, {'x'}, C, C, C, A}),
         64, kNoStops, 11},
    };
    for (const Case &c : cases) {
        const RunResult r = mixed_run(c.input, c.room, c.stop);
        EXPECT_EQ(r.consumed, c.consumed) << c.what;
        // The output is the scalar path's, character by character.
        Bytes want;
        for (size_t i = 0; i < r.consumed;) {
            size_t len = 0;
            Bytes at(c.input.begin() + (long)i, c.input.begin() + (long)i + 4);
            const Bytes u = scalar_plain(at.data(), c.stop, &len);
            ASSERT_FALSE(u.empty()) << c.what << ", at " << i;
            want.insert(want.end(), u.begin(), u.end());
            i += len;
        }
        EXPECT_EQ(hex(r.output), hex(want)) << c.what;
    }
}

// The run writes a multibyte character's UTF-8 from its value, which it
// takes to be U+0080-U+FFFF (one-byte characters are ASCII).
TEST(Gb18030Utf8MixedRun, EveryMultibyteValueIsOutsideAscii) {
    for (uint32_t i = 0; i < GBK_UNICODE_TAB_LEN; ++i) ASSERT_GE(gbk_unicode_tab[i].value, 0x80u);
    for (uint32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k) {
        ASSERT_GE(gbk4_unicode_tab[k].value, 0x80u);
        ASSERT_LE(gbk4_unicode_tab[k].value, 0xFFFFu);
    }
}

}  // namespace
