// SPDX-License-Identifier: MIT
// Hexadecimal escapes: writing "IL--XX" for illegal input, and restoring
// "IL--XX" / "NI--XX" texts of the input into the raw bytes they name,
// through the GB18030 -> UCS-4BE module.
//
// Restoration must not depend on where the caller splits its input: an escape
// cut by the end of a call is held and finished by the next one, and an
// attempt that fails gives up only its first character, so every case below is
// also run split into two and three calls at every position.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/chunk_feeder.h"
#include "support/conversion.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::ucs4be;

using icvtest::kFail;
constexpr size_t kAll = static_cast<size_t>(-1);
constexpr size_t kRoom = 4096;
constexpr uint32_t RI = FLAG_RESTORE_ILLEGAL_HEX;
constexpr uint32_t RN = FLAG_RESTORE_NON_ID_HEX;

const icvtest::Module &gb() { return icvtest::gb18030_to_ucs4be(); }
generic_iconv_state *state_of(void *cd) { return static_cast<generic_iconv_state *>(cd); }

// UCS-4BE text of ASCII characters, and raw restored bytes.
Bytes t(const std::string &ascii) { return icvtest::ucs4be_of(ascii); }
Bytes raw(std::initializer_list<int> b) { return bytes(b); }
using icvtest::cat;

using icvtest::ModuleConversion;

// Everything a caller sees from feeding chunks with ample room (see
// chunk_feeder.h): the bytes written (flush included), the last call's result
// and error, and the input consumed.
CallResult feed(void *cd, const Bytes &in, std::vector<size_t> chunk_sizes = {}) {
    ModuleConversion conv(gb(), cd);
    return icvtest::feed(conv, in, icvtest::chunks_of(std::move(chunk_sizes), kRoom)).outcome;
}

CallResult feed_new(uint32_t flags, const Bytes &in, std::vector<size_t> chunk_sizes = {}) {
    ModuleConversion conv(gb(), static_cast<int32_t>(flags));
    return icvtest::feed(conv, in, icvtest::chunks_of(std::move(chunk_sizes), kRoom)).outcome;
}

// ---------------------------------------------------------------------------
// Writing escapes

TEST(HexEscape, EscapesForIllegalInput) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        {bytes({0x41, 0x80, 0x42}), t("AIL--80B")},
        {bytes({0xFF}), t("IL--FF")},
        {bytes({0x81, 0x20}), t("IL--81IL--20")},
        {bytes({0x90, 0x30, 0x81, 0x30}), t("IL--90IL--30IL--81IL--30")},
        {bytes({0xE3, 0x32, 0x9A, 0x20}), t("IL--E3IL--32IL--9AIL--20")},
    };
    for (const Case &c : cases) {
        CallResult r = icvtest::convert_once(gb(), c.in, FLAG_ILLEGAL_HEX);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.consumed, c.in.size());
        EXPECT_EQ(hex(r.output), hex(c.out));
    }
    EXPECT_EQ(t("IL--90IL--30IL--81IL--30").size(), 96u);
}

// A character's escapes are written whole or not at all.
TEST(HexEscape, EscapeRunNeedsAllItsRoom) {
    const Bytes in = bytes({0x90, 0x30, 0x81, 0x30});
    void *cd = gb().open_attr(FLAG_ILLEGAL_HEX, nullptr);
    CallResult r = icvtest::call(gb(), cd, in, 95);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_TRUE(r.output.empty());

    r = icvtest::call(gb(), cd, in, 96);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(hex(r.output), hex(t("IL--90IL--30IL--81IL--30")));
    gb().close(cd);
}

// ---------------------------------------------------------------------------
// Restoring escapes

struct RestoreCase {
    uint32_t flags;
    Bytes in;
    Bytes out;      // with the flush that follows
    int error = 0;  // of the conversion call; 0: success
    size_t consumed = kAll;
    const char *note = "";
};

std::vector<RestoreCase> restore_cases() {
    const Bytes gb554a = bytes({0xB0, 0xA1});
    return {
        {RI, bytes_of("AIL--41B"), cat({t("A"), raw({0x41}), t("B")}), 0, kAll, "9 bytes"},
        {RI, bytes_of("IL--4a"), raw({0x4A}), 0, kAll, "lower-case digit"},
        {RI, bytes_of("IL--aF"), raw({0xAF}), 0, kAll, "mixed-case digits"},
        {RI, bytes_of("IL--00"), raw({0x00}), 0, kAll, "NUL byte"},
        {RI, bytes_of("IL--80"), raw({0x80}), 0, kAll, "written raw, not checked"},
        {RI, bytes_of("IL--41IL--42"), raw({0x41, 0x42}), 0, kAll, "two in a row"},
        {RI, bytes_of("il--4a"), t("il--4a"), 0, kAll, "lower-case prefix"},
        {RI, bytes_of("Il--41"), t("Il--41"), 0, kAll, "half lower-case prefix"},
        {RI, bytes_of("IL--G1"), t("IL--G1"), 0, kAll, "first digit not hexadecimal"},
        {RI, bytes_of("IL--4G"), t("IL--4G"), 0, kAll, "second digit not hexadecimal"},
        {RI, bytes_of("IL-_41"), t("IL-_41"), 0, kAll, "wrong hyphen"},
        {RI, bytes_of("IL--4"), t("IL--4"), 0, kAll, "cut by the end: the flush writes it"},
        {RI, bytes_of("IL-"), t("IL-"), 0, kAll, "cut by the end"},
        {RN, bytes_of("NI--FF"), raw({0xFF}), 0, kAll, "NI restored by its bit"},
        {RI, bytes_of("NI--FF"), t("NI--FF"), 0, kAll, "NI not restored by the IL bit"},
        {RI, bytes_of("IL--FF"), raw({0xFF}), 0, kAll, "IL restored by its bit"},
        {RN, bytes_of("IL--FF"), t("IL--FF"), 0, kAll, "IL not restored by the NI bit"},
        {RI | RN, bytes_of("NI--01IL--02"), raw({0x01, 0x02}), 0, kAll, "both bits"},
        {0, bytes_of("IL--41"), t("IL--41"), 0, kAll, "no restore bit"},
        {FLAG_ILLEGAL_HEX, bytes_of("IL--41"), t("IL--41"), 0, kAll, "writing is not restoring"},
        // A failed attempt gives up its first character only.
        {RI, bytes_of("IIL--41"), cat({t("I"), raw({0x41})}), 0, kAll, "IIL--41"},
        {RI, bytes_of("ILIL--41"), cat({t("IL"), raw({0x41})}), 0, kAll, "ILIL--41"},
        {RI, bytes_of("IL-IL--41"), cat({t("IL-"), raw({0x41})}), 0, kAll, "IL-IL--41"},
        {RI, bytes_of("IL--IL--41"), cat({t("IL--"), raw({0x41})}), 0, kAll, "IL--IL--41"},
        {RI, bytes_of("IL--4IL--41"), cat({t("IL--4"), raw({0x41})}), 0, kAll, "IL--4IL--41"},
        {RI, bytes_of("NIL--41"), cat({t("N"), raw({0x41})}), 0, kAll, "NIL--41, IL bit"},
        {RN, bytes_of("NIL--41"), t("NIL--41"), 0, kAll, "NIL--41, NI bit"},
        {RI | RN, bytes_of("NIL--41"), cat({t("N"), raw({0x41})}), 0, kAll, "NIL--41, both"},
        {RI | RN, bytes_of("NNI--41"), cat({t("N"), raw({0x41})}), 0, kAll, "NNI--41"},
        {RI | RN, bytes_of("NI--IL--41"), cat({t("NI--"), raw({0x41})}), 0, kAll, "NI--IL--41"},
        // Other characters inside or after a broken escape.
        {RI, cat({bytes_of("IL-"), gb554a}), cat({t("IL-"), ucs4be({0x554A})}), 0, kAll,
         "two-byte character breaks it"},
        {RI, cat({bytes_of("IL--4"), gb554a, bytes_of("IL--41")}),
         cat({t("IL--4"), ucs4be({0x554A}), raw({0x41})}), 0, kAll, "and the next one restores"},
        {RI | FLAG_ILLEGAL_HEX, cat({bytes_of("IL-"), bytes({0x80}), bytes_of("B")}),
         t("IL-IL--80B"), 0, kAll, "illegal byte breaks it and is escaped"},
        {RI, cat({bytes_of("IL-"), bytes({0x80}), bytes_of("B")}), t("IL-"), EILSEQ, 3,
         "illegal byte breaks it and stops the call"},
        {RI, cat({bytes_of("IL--"), bytes({0x81})}), t("IL--"), EINVAL, 4,
         "incomplete character breaks it"},
    };
}

CallResult expected(const RestoreCase &c) {
    CallResult o;
    o.output = c.out;
    o.error = c.error;
    o.result = c.error ? kFail : 0;
    o.consumed = c.consumed == kAll ? c.in.size() : c.consumed;
    return o;
}

TEST(Restore, OneCall) {
    for (const RestoreCase &c : restore_cases()) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(feed_new(c.flags, c.in), expected(c));
    }
}

TEST(Restore, SplitAnywhere) {
    for (const RestoreCase &c : restore_cases()) {
        SCOPED_TRACE(c.note);
        const CallResult want = expected(c);
        const size_t n = c.in.size();
        for (size_t i = 0; i <= n; ++i) {
            for (size_t j = i; j <= n; ++j) {
                SCOPED_TRACE("chunks end at " + std::to_string(i) + ", " + std::to_string(j));
                EXPECT_EQ(feed_new(c.flags, c.in, {i, j - i}), want);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The examples of a split escape, call by call.
TEST(Restore, SplitEscapeCallByCall) {
    void *cd = gb().open_attr(RI, nullptr);
    CallResult r = icvtest::call(gb(), cd, bytes_of("IL-"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, 3u);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(state_of(cd)->hex_buf_len, 3u);
    r = icvtest::call(gb(), cd, bytes_of("-7E"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), "7E");
    EXPECT_EQ(state_of(cd)->hex_buf_len, 0u);

    (void)icvtest::call(gb(), cd, bytes_of("IL-"), 64);
    r = icvtest::call(gb(), cd, bytes_of("x"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(t("IL-x")));

    // "NI" held, then "L--41": N is given up, and "IL--41" is restored.
    int32_t both = RI | RN;
    ASSERT_EQ(gb().iconvctl(cd, CTL_CHANGE_FLAGS, &both), 0);
    (void)icvtest::call(gb(), cd, bytes_of("NI"), 64);
    r = icvtest::call(gb(), cd, bytes_of("L--41"), 64);
    EXPECT_EQ(hex(r.output), hex(cat({t("N"), raw({0x41})})));
    gb().close(cd);
}

// Held characters given up as text need room like any other: a character
// that does not fit ends the call at once with E2BIG, nothing of this call's
// input consumed; those still held stay held.
TEST(Restore, HeldTextThatDoesNotFit) {
    struct Case {
        const char *held;
        const char *next;
        size_t room;
        std::string written;
        size_t still_held;
    };
    const Case cases[] = {
        {"IL", "IL--41", 3, "", 2}, {"IL", "IL--41", 4, "I", 1},   {"IL", "IL--41", 8, "IL", 0},
        {"IL-", "x", 8, "IL", 1},   {"IL--4", "G", 19, "IL--", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.held) + " | " + c.next + " room " + std::to_string(c.room));
        void *cd = gb().open_attr(RI, nullptr);
        (void)icvtest::call(gb(), cd, bytes_of(c.held), 64);
        CallResult r = icvtest::call(gb(), cd, bytes_of(c.next), c.room);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, E2BIG);
        EXPECT_EQ(r.consumed, 0u);
        EXPECT_EQ(hex(r.output), hex(t(c.written)));
        EXPECT_EQ(state_of(cd)->hex_buf_len, c.still_held);

        // Retrying with room gives what one call over everything gives.
        CallResult rest = feed(cd, bytes_of(c.next));
        CallResult whole = feed_new(RI, bytes_of(std::string(c.held) + c.next));
        EXPECT_EQ(hex(cat({r.output, rest.output})), hex(whole.output));
        gb().close(cd);
    }
}

// A restored byte that uses up the room with input left: written, then E2BIG.
TEST(Restore, RestoredByteUsesUpTheRoom) {
    void *cd = gb().open_attr(RI, nullptr);
    CallResult r = icvtest::call(gb(), cd, bytes_of("IL--41B"), 1);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(hex(r.output), "41");
    EXPECT_EQ(state_of(cd)->hex_buf_len, 0u);
    EXPECT_EQ(state_of(cd)->hex_restored, 1);

    r = icvtest::call(gb(), cd, bytes_of("IL--42"), 1);
    EXPECT_EQ(r.result, 0u) << "the room is used up exactly with no input left";
    EXPECT_EQ(hex(r.output), "42");
    gb().close(cd);
}

// ---------------------------------------------------------------------------
// Restore bits switched off between calls

// Characters held from an escape keep their place: the next call writes them
// as text before its own input, all or nothing.
TEST(RestoreSwitchedOff, HeldCharactersComeFirst) {
    void *cd = gb().open_attr(RI, nullptr);
    CallResult r = icvtest::call(gb(), cd, bytes_of("xIL-"), 64);
    EXPECT_EQ(hex(r.output), hex(t("x")));
    int32_t none = 0;
    ASSERT_EQ(gb().iconvctl(cd, CTL_CHANGE_FLAGS, &none), 0);

    r = icvtest::call(gb(), cd, bytes_of("-41y"), 11);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(state_of(cd)->hex_buf_len, 3u);

    r = icvtest::call(gb(), cd, bytes_of("-41y"), 12);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(hex(r.output), hex(t("IL-")));
    EXPECT_EQ(state_of(cd)->hex_buf_len, 0u);

    r = icvtest::call(gb(), cd, bytes_of("-41y"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(t("-41y")));
    gb().close(cd);
}

// Held "IL" characters under the NI bit alone are no escape any more.
TEST(RestoreSwitchedOff, OtherBitTreatsHeldAsText) {
    void *cd = gb().open_attr(RI, nullptr);
    (void)icvtest::call(gb(), cd, bytes_of("IL-"), 64);
    int32_t ni = RN;
    ASSERT_EQ(gb().iconvctl(cd, CTL_CHANGE_FLAGS, &ni), 0);
    CallResult o = feed(cd, bytes_of("-41NI--42"));
    EXPECT_EQ(hex(o.output), hex(cat({t("IL--41"), raw({0x42})})));
    gb().close(cd);
}

// At every split point: what the first call held comes out as text, in place,
// ahead of the plainly converted rest.
TEST(RestoreSwitchedOff, NeverReordersText) {
    const char *texts[] = {"xIL--41y", "IL-IL--41", "NIL--41NI--7f", "ILIL--4", "IL--G1IL"};
    for (uint32_t first : {RI, RN, RI | RN}) {
        for (const char *text : texts) {
            const Bytes in = bytes_of(text);
            for (size_t i = 0; i <= in.size(); ++i) {
                SCOPED_TRACE(std::string(text) + " switched off after " + std::to_string(i));
                Bytes a(in.begin(), in.begin() + static_cast<long>(i));
                Bytes b(in.begin() + static_cast<long>(i), in.end());
                void *cd = gb().open_attr(static_cast<int32_t>(first), nullptr);
                CallResult r1 = icvtest::call(gb(), cd, a, kRoom);
                EXPECT_EQ(r1.result, 0u);
                int32_t none = 0;
                ASSERT_EQ(gb().iconvctl(cd, CTL_CHANGE_FLAGS, &none), 0);
                CallResult rest = feed(cd, b);
                gb().close(cd);

                Bytes want = cat({feed_new(first, a).output, feed_new(0, b).output});
                EXPECT_EQ(hex(cat({r1.output, rest.output})), hex(want));
            }
        }
    }
}

}  // namespace
