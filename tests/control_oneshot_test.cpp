// SPDX-License-Identifier: MIT
// Control requests on an open conversion, and the one-shot string conversion,
// through the GB18030 -> UCS-4BE module.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::ucs4be;
using icvtest::ucs4be_of;

using icvtest::kFail;
// Preset for a request's integer, so that a request that leaves it alone can be told from one that
// writes 0 or 1.
constexpr int32_t kArgSentinel = 0x5A5A5A5A;
// Placed in errno before a call; finding another value afterwards shows that the call itself set
// it.
constexpr int kErrnoSentinel = 12345;

const icvtest::Module &gb() { return icvtest::gb18030_to_ucs4be(); }
Bytes t(const std::string &ascii) { return ucs4be_of(ascii); }
// Reads the word straight from the state behind the handle, so stored values are checked without
// relying on the query requests.
uint32_t flags_of(void *cd) { return static_cast<generic_iconv_state *>(cd)->flags; }

struct Ctl : ::testing::Test {
    void *cd = nullptr;
    void SetUp() override { cd = gb().open(); }
    void TearDown() override { gb().close(cd); }
    // Overwrites the whole word, so nothing carries over from the previous table row. A failed
    // ASSERT leaves only this helper; the test body goes on.
    void set(int32_t flags) { ASSERT_EQ(gb().iconvctl(cd, CTL_CHANGE_FLAGS, &flags), 0); }
    // A request's result and the integer it leaves at arg (preset to `arg`).
    std::pair<int32_t, int32_t> request(int32_t code, int32_t arg = kArgSentinel) {
        // The request gets the address of this function's own copy, so whatever it writes shows up
        // only in the returned pair.
        int32_t r = gb().iconvctl(cd, code, &arg);
        return {r, arg};
    }
};

TEST_F(Ctl, ChangeFlagsStoresTheWholeWord) {
    for (int32_t v : {0, 1, 0x0903, 0x4000, 0x12345678, INT32_MAX, -1, INT32_MIN}) {
        EXPECT_EQ(request(CTL_CHANGE_FLAGS, v), std::make_pair(0, v)) << "arg is only read";
        EXPECT_EQ(flags_of(cd), static_cast<uint32_t>(v));
        // arg starts at the sentinel here, so v can only come back if the query wrote it.
        EXPECT_EQ(request(CTL_QUERY_FLAGS), std::make_pair(0, v));
    }
}

// The two discard bits are one switch: queried as either, changed as both.
TEST_F(Ctl, DiscardPair) {
    struct Query {
        int32_t flags;
        int32_t answer;
    };
    // 0x4202 has neither 0x0100 nor 0x0800 and answers 0; -1 has both and still answers 1, not
    // 0x0900.
    for (Query q : {Query{0, 0}, Query{0x0100, 1}, Query{0x0800, 1}, Query{0x0900, 1},
                    Query{0x4202, 0}, Query{-1, 1}}) {
        set(q.flags);
        EXPECT_EQ(request(CTL_QUERY_DISCARD), std::make_pair(0, q.answer)) << q.flags;
        EXPECT_EQ(flags_of(cd), static_cast<uint32_t>(q.flags)) << "a query changes nothing";
    }
    struct Change {
        int32_t before, arg;
        uint32_t after;
    };
    // Only the bits of 0x0900 may move. Turning discard off takes 0x4B02 to 0x4202 and all ones to
    // 0xFFFFF6FF; turning it on with a nonzero argument such as 5 or -1 also completes a half-set
    // pair such as 0x0100.
    for (Change c : {Change{0, 5, 0x0900}, Change{0, -1, 0x0900}, Change{0x0100, 1, 0x0900},
                     Change{0x4B02, 0, 0x4202}, Change{0x0800, 0, 0}, Change{-1, 0, 0xFFFFF6FFu}}) {
        set(c.before);
        EXPECT_EQ(request(CTL_CHANGE_DISCARD, c.arg), std::make_pair(0, c.arg));
        EXPECT_EQ(flags_of(cd), c.after) << c.before << " with " << c.arg;
    }
}

TEST_F(Ctl, TransliterationBit) {
    set(0x0202);
    EXPECT_EQ(request(CTL_QUERY_TRANSLIT), std::make_pair(0, 0));
    // 7 counts as plain nonzero: 0x4000 alone is set, giving 0x4202, and the low bits of 7 do not
    // leak into the word.
    EXPECT_EQ(request(CTL_CHANGE_TRANSLIT, 7).first, 0);
    EXPECT_EQ(flags_of(cd), 0x4202u);
    EXPECT_EQ(request(CTL_QUERY_TRANSLIT), std::make_pair(0, 1)) << "exactly 1, not the bit";
    EXPECT_EQ(request(CTL_CHANGE_TRANSLIT, 0).first, 0);
    EXPECT_EQ(flags_of(cd), 0x0202u);
    set(-1);
    EXPECT_EQ(request(CTL_QUERY_TRANSLIT), std::make_pair(0, 1));
}

TEST_F(Ctl, Ctl7ValueIsZero) {
    set(-1);
    // With 99 going in and every flag bit set, a 0 coming out must have been written by the
    // request and cannot depend on the word.
    EXPECT_EQ(request(CTL_QUERY_CTL7_VALUE, 99), std::make_pair(0, 0));
}

TEST_F(Ctl, UnsupportedRequests) {
    set(0x0A02);
    for (int32_t code : {0, 8, 9, 100, INT32_MAX, -1, -7, INT32_MIN}) {
        // Renewed for each code, since the ENOTSUP left by the previous pass would otherwise
        // satisfy the check.
        errno = kErrnoSentinel;
        EXPECT_EQ(request(code), std::make_pair(-1, kArgSentinel)) << code;
        EXPECT_EQ(errno, ENOTSUP) << code;
        EXPECT_EQ(flags_of(cd), 0x0A02u) << code;
    }
}

// A changed word governs the next conversion call.
TEST_F(Ctl, ChangedWordTakesEffectAtTheNextCall) {
    // The illegal 0x80 sits between two good characters, so dropping it, stopping at it, escaping
    // it and replacing it each give a different output.
    const Bytes in = bytes({0x41, 0x80, 0x42});
    struct Step {
        int32_t request, arg;
        std::string out;
        size_t result;
    };
    // The order matters, because each step changes the word left by the one before. Step four
    // shows replacement winning over the hex escape; step five only adds the discard bits to that
    // word, and discarding then wins over both.
    const Step steps[] = {
        {CTL_CHANGE_DISCARD, 1, "AB", 0},
        {CTL_CHANGE_DISCARD, 0, "A", kFail},
        {CTL_CHANGE_FLAGS, FLAG_ILLEGAL_HEX, "AIL--80B", 0},
        {CTL_CHANGE_FLAGS, FLAG_ILLEGAL_HEX | FLAG_ILLEGAL_REPLACE, "A?B", 0},
        {CTL_CHANGE_DISCARD, 1, "AB", 0},
    };
    for (const Step &s : steps) {
        ASSERT_EQ(request(s.request, s.arg).first, 0);
        // The whole input is passed again on the same handle, so the step after the failing one
        // also shows that the failure left nothing in the way.
        CallResult r = icvtest::call(gb(), cd, in, 64);
        EXPECT_EQ(r.result, s.result);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of(s.out)));
    }
}

// ---------------------------------------------------------------------------
// One-shot conversion

struct OneShot {
    size_t result;
    int error;
    size_t in_left;   // input size on return
    size_t out_left;  // output size on return
    Bytes out;        // the output area's bytes before out_left
};

// _icv_iconvstr on copies of the input (exactly sized, so that reading past
// it is caught) and an output area with guard bytes after the room.
OneShot oneshot(const Bytes &in, int32_t flags, size_t room = 256) {
    std::unique_ptr<char[]> input(new char[in.size() + 1]);
    // An empty container's data() may be null, which memcpy must not be given even for zero bytes.
    if (!in.empty()) std::memcpy(input.get(), in.data(), in.size());
    Bytes area(room + 8, 0xEE);
    const char *const in_ptr = input.get();
    char *const out_ptr = reinterpret_cast<char *>(area.data());
    OneShot o{};
    o.in_left = in.size();
    o.out_left = room;
    errno = kErrnoSentinel;
    // Both area pointers are passed by value, so progress is reported only through the two sizes:
    // the output length is room minus what is left.
    o.result = gb().iconvstr(in_ptr, &o.in_left, out_ptr, &o.out_left, flags);
    o.error = errno;
    EXPECT_EQ(Bytes(input.get(), input.get() + in.size()), in) << "input area changed";
    EXPECT_LE(o.out_left, room);
    // Starts at the first byte reported as unused, so the rest of the room is checked as well as
    // the eight guard bytes. With room 11 and 8 bytes written, indexes 8 to 18 must still hold
    // 0xEE.
    for (size_t i = room - o.out_left; i < area.size(); ++i)
        EXPECT_EQ(area[i], 0xEE) << "written past the reported output at " << i;
    o.out.assign(area.begin(), area.begin() + static_cast<long>(room - o.out_left));
    return o;
}

struct OneShotCase {
    Bytes in;
    int32_t flags;
    size_t room;
    Bytes out;  // expected in the output area
    int error;  // 0: success, result 0
    size_t in_left;
    const char *note;
};

TEST(OneShotConversion, Cases) {
    const Bytes nul_mid = bytes({0x41, 0x00, 0x42});
    // Each output character takes 4 bytes. In the room-4 row A uses them all, and the call reports
    // E2BIG with 2 bytes left instead of stopping quietly at the NUL. In the room-5 row the
    // two-byte character fits, 1 byte of room remains, and the unread 0x41 gives an input size of
    // 1.
    const OneShotCase cases[] = {
        {bytes_of("AB"), 0, 256, t("AB"), 0, 0, "plain"},
        {bytes({}), 0, 256, t(""), 0, 0, "empty input"},
        {nul_mid, 0, 256, t("A"), 0, 2, "stops at a NUL, leaves it unconsumed"},
        {nul_mid, FLAG_SKIP_NUL, 256, t("AB"), 0, 0, "skips the NUL"},
        {bytes({0x00, 0x00, 0x41, 0x00}), FLAG_SKIP_NUL, 256, t("A"), 0, 0, "skips every NUL"},
        {bytes({0x00, 0x41}), 0, 256, t(""), 0, 2, "NUL first"},
        {nul_mid, 0, 4, t("A"), E2BIG, 2, "room used up exactly at the NUL"},
        {bytes({0x41, 0x81}), 0, 256, t("A"), EINVAL, 1, "incomplete last character"},
        {bytes({0x41, 0x81}), FLAG_ILLEGAL_REPLACE, 256, t("A?"), 0, 0, "incomplete, replaced"},
        {bytes({0x41, 0x81, 0x30, 0x81}), FLAG_ILLEGAL_REPLACE, 256, t("A?"), 0, 0,
         "three-byte tail replaced once"},
        {bytes({0x41, 0x42, 0x80, 0x43}), 0, 256, t("AB"), EILSEQ, 2, "illegal byte: output kept"},
        {bytes({0x41, 0x42, 0x80, 0x43}), FLAG_ILLEGAL_REPLACE, 256, t("AB?C"), 0, 0, "replaced"},
        {bytes({0x90, 0x30, 0x81, 0x30, 0x41}), FLAG_ILLEGAL_REPLACE, 256, t("?A"), 0, 0,
         "unmapped four-byte code replaced"},
        {bytes_of("ABC"), 0, 8, t("AB"), E2BIG, 1, "output too small"},
        {bytes_of("ABC"), 0, 11, t("AB"), E2BIG, 1, "output too small by one byte"},
        {bytes({0xB0, 0xA1, 0x41}), 0, 5, ucs4be({0x554A}), E2BIG, 1,
         "input size counts unconverted bytes"},
    };
    for (const OneShotCase &c : cases) {
        SCOPED_TRACE(c.note);
        OneShot o = oneshot(c.in, c.flags, c.room);
        EXPECT_EQ(hex(o.out), hex(c.out));
        EXPECT_EQ(o.in_left, c.in_left);
        EXPECT_EQ(o.out_left, c.room - c.out.size());
        if (c.error == 0) {
            EXPECT_EQ(o.result, 0u);
        } else {
            EXPECT_EQ(o.result, kFail);
            // errno is compared only after a failure; the table claims nothing about its value
            // after success.
            EXPECT_EQ(o.error, c.error);
        }
    }
}

// Only FLAG_SKIP_NUL and FLAG_ILLEGAL_REPLACE reach the conversion: no
// discard, no escapes, no restoration.
TEST(OneShotConversion, OnlyTwoBitsOfTheWordCount) {
    // With the low two bits set, A is kept, the NUL skipped, 0x80 replaced, the spelled-out escape
    // IL--41 copied as plain text, and the incomplete 0xFE at the end replaced.
    const Bytes in = bytes({0x41, 0x00, 0x80, 0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31, 0xFE});
    const OneShot base = oneshot(in, 0x0003);
    EXPECT_EQ(base.result, 0u);
    EXPECT_EQ(hex(base.out), hex(ucs4be_of("A?IL--41?")));
    EXPECT_EQ(base.in_left, 0u);
    // These words also carry the discard bits 0x0900 or high bits. If discarding took effect, the
    // question marks would be missing from the output.
    for (int32_t flags : {0xFFFF, -1, 0x7FFF0003}) {
        OneShot o = oneshot(in, flags);
        EXPECT_EQ(o.result, 0u) << flags;
        EXPECT_EQ(hex(o.out), hex(base.out)) << flags;
        EXPECT_EQ(o.in_left, 0u) << flags;
    }
    // Without the two bits the NUL ends the conversion.
    OneShot o = oneshot(in, 0xFFFC);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(hex(o.out), hex(ucs4be_of("A")));
    // Only A is consumed, so 9 of the 10 bytes remain, the NUL first among them.
    EXPECT_EQ(o.in_left, in.size() - 1);
    // Skipping the NUL but not replacing: the illegal byte stops it.
    o = oneshot(in, 0xFFFD);
    EXPECT_EQ(o.result, kFail);
    EXPECT_EQ(o.error, EILSEQ);
    // A and the skipped NUL are consumed; the count of 8 begins at the 0x80.
    EXPECT_EQ(o.in_left, in.size() - 2);
}

// A one-shot conversion leaves nothing behind: an open conversion next to it
// and later one-shot calls are unaffected.
TEST(OneShotConversion, Independent) {
    void *cd = gb().open_attr(FLAG_RESTORE_ILLEGAL_HEX, nullptr);
    (void)icvtest::call(gb(), cd, bytes_of("IL-"), 64);
    // Feeds the same unfinished escape prefix that the open conversion has just seen. Without
    // restoration it must come out at once as three characters, each time.
    for (int i = 0; i < 3; ++i) {
        OneShot o = oneshot(bytes_of("IL-"), 0);
        EXPECT_EQ(hex(o.out), hex(ucs4be_of("IL-")));
    }
    // Completes IL--41 across the two calls, so one raw byte 0x41 comes out rather than a
    // four-byte code. That works only if the one-shot calls left the remembered prefix alone.
    CallResult r = icvtest::call(gb(), cd, bytes_of("-41"), 64);
    EXPECT_EQ(hex(r.output), "41");
    gb().close(cd);
}

}  // namespace
