// SPDX-License-Identifier: MIT
// Transliteration of non-identical characters and composition tables, driven
// through the engine with hand-built states.
//
// UCS-4BE -> GB18030 is the pair with non-identical characters: GB18030 here
// holds the Basic Multilingual Plane only, so U+10000 and up have no form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "support/slot_path.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::engine_call;
using icvtest::hex;
using icvtest::ucs4be;

using icvtest::kFail;

using icvtest::engine_flush;

using icvtest::StateFixture;

// ---------------------------------------------------------------------------
// Transliteration

// What the test library does when called, and what it saw.
struct FakeLibrary {
    int32_t ret = 1;
    std::vector<uint32_t> text;  // the substitute text it gives back
    int calls = 0;
    std::vector<uint32_t> seen;  // the UCS-4 text of the last call
};
FakeLibrary fake;

int32_t fake_transliterate(uint32_t *result, size_t *result_len, const uint32_t *ucs4,
                           size_t ucs4_len) {
    ++fake.calls;
    fake.seen.assign(ucs4, ucs4 + ucs4_len / 4);
    for (size_t i = 0; i < fake.text.size(); ++i) result[i] = fake.text[i];
    *result_len = fake.text.size() * 4;
    return fake.ret;
}

struct Transliterate : StateFixture {
    void SetUp() override { fake = FakeLibrary{}; }
    // UCS-4BE -> GB18030 with the fake library in the state.
    void open_translit(uint32_t flags) {
        open(&ucs4be_desc, &gb18030_desc, flags);
        st->transliterate_fn = fake_transliterate;
    }
};

TEST_F(Transliterate, SubstituteTextIsWritten) {
    struct Case {
        std::vector<uint32_t> text;
        Bytes out;
    };
    const Case cases[] = {
        {{0x41}, bytes({0x41})},
        {{0x41, 0x42}, bytes({0x41, 0x42})},
        {{0x554A}, bytes({0xB0, 0xA1})},  // a two-byte GB18030 character
        {{0x80, 0x41}, bytes({0x81, 0x30, 0x81, 0x30, 0x41})},
        {{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38},
         bytes_of("12345678")},  // the full 32 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.out));
        open_translit(FLAG_TRANSLITERATE);
        fake.text = c.text;
        fake.calls = 0;
        CallResult r = engine_call(st, ucs4be({0x61, 0x10000, 0x62}), 64);
        EXPECT_EQ(r.result, 1u) << "one non-identical character";
        EXPECT_EQ(r.consumed, 12u);
        Bytes want = bytes({0x61});
        want.insert(want.end(), c.out.begin(), c.out.end());
        want.push_back(0x62);
        EXPECT_EQ(hex(r.output), hex(want));
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(fake.seen, std::vector<uint32_t>{0x10000});
    }
}

TEST_F(Transliterate, EmptySubstituteMakesTheCharacterVanish) {
    open_translit(FLAG_TRANSLITERATE);
    fake.text = {};
    CallResult r = engine_call(st, ucs4be({0x61, 0x10000, 0x1F600, 0x62}), 64);
    EXPECT_EQ(r.result, 2u) << "a vanished character still counts";
    EXPECT_EQ(r.consumed, 16u);
    EXPECT_EQ(hex(r.output), hex(bytes_of("ab")));
    EXPECT_EQ(fake.calls, 2);
}

// When the library has nothing, or gives a text the target cannot take, the
// replacement "?" is written; never an error.
TEST_F(Transliterate, GivingUpWritesTheReplacement) {
    struct Case {
        int32_t ret;
        std::vector<uint32_t> text;
        const char *out;
        const char *note;
    };
    const Case cases[] = {
        {0, {0x41}, "3F", "library returns 0"},
        {1, {0x10001}, "3F", "substitute not in GB18030"},
        {1, {0x41, 0xD800}, "3F", "second value of the substitute not in GB18030"},
        {-1, {0x41}, "41", "any non-zero result is a transliteration"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        open_translit(FLAG_TRANSLITERATE);
        fake.ret = c.ret;
        fake.text = c.text;
        CallResult r = engine_call(st, ucs4be({0x10000}), 64);
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(r.consumed, 4u);
        EXPECT_EQ(hex(r.output), c.out);
    }
}

TEST_F(Transliterate, LibraryIsConsultedOnlyWhenAsked) {
    struct Case {
        uint32_t flags;
        bool with_fn;
        Bytes out;
        const char *note;
    };
    const Bytes ni_escapes = bytes_of("NI--00NI--01NI--00NI--00");
    const Case cases[] = {
        {0, true, bytes({0x3F}), "bit clear: replacement"},
        {FLAG_TRANSLITERATE, false, bytes({0x3F}), "no library: replacement"},
        {FLAG_NON_ID_HEX | FLAG_TRANSLITERATE, true, ni_escapes, "escape beats transliteration"},
        {FLAG_NON_ID_DISCARD | FLAG_TRANSLITERATE, true, {}, "discard beats transliteration"},
        {FLAG_NON_ID_DISCARD | FLAG_NON_ID_HEX | FLAG_TRANSLITERATE,
         true,
         {},
         "discard beats both"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        open_translit(c.flags);
        if (!c.with_fn) st->transliterate_fn = nullptr;
        fake.calls = 0;
        fake.text = {0x41};
        CallResult r = engine_call(st, ucs4be({0x10000}), 64);
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(r.consumed, 4u);
        EXPECT_EQ(hex(r.output), hex(c.out));
        EXPECT_EQ(fake.calls, 0) << "library must not be called";
    }
}

TEST_F(Transliterate, NeverForIdenticalOrIllegalCharacters) {
    open_translit(FLAG_TRANSLITERATE | FLAG_ILLEGAL_REPLACE);
    fake.text = {0x41};
    // U+554A is identical; U+D800 is illegal UCS-4 input.
    CallResult r = engine_call(st, ucs4be({0x554A, 0xD800, 0x62}), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(bytes({0xB0, 0xA1, 0x3F, 0x62})));
    EXPECT_EQ(fake.calls, 0);

    open_translit(FLAG_TRANSLITERATE);
    r = engine_call(st, ucs4be({0xD800}), 64);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, EILSEQ);
    EXPECT_EQ(fake.calls, 0);
}

// A substitute that does not fit: E2BIG, nothing of it written, the character
// not consumed; with more room the same character is transliterated again.
TEST_F(Transliterate, SubstituteTooLongForTheRoom) {
    open_translit(FLAG_TRANSLITERATE);
    fake.text = {0x41, 0x42, 0x43};
    Bytes in = ucs4be({0x61, 0x10000});
    CallResult r = engine_call(st, in, 3);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(hex(r.output), "61");
    EXPECT_EQ(st->non_id_count, 1u);

    CallResult again = engine_call(st, Bytes(in.begin() + 4, in.end()), 3);
    EXPECT_EQ(again.result, 1u);
    EXPECT_EQ(hex(again.output), "41 42 43");
    EXPECT_EQ(fake.calls, 2);
}

// ---------------------------------------------------------------------------
// Composition while reading (compose_mode 0), UCS-4BE -> GB18030

constexpr uint32_t P = 'P', Q = 'Q', R = 'R', S = 'S';
constexpr uint32_t kPQ = 0x554A;   // written as B0 A1
constexpr uint32_t kPQR = 0x3000;  // written as A1 A1

compose_entry entry(std::initializer_list<uint32_t> codes, uint32_t code) {
    compose_entry e{};
    size_t i = 0;
    for (uint32_t c : codes) e.codes[i++] = c;
    e.len = codes.size();
    e.code = code;
    return e;
}

struct Compose : StateFixture {
    std::vector<compose_entry> table;
    void open_compose(std::vector<compose_entry> entries, int32_t mode = 0) {
        table = std::move(entries);
        open(&ucs4be_desc, &gb18030_desc);
        st->compose_table = table.data();
        st->compose_table_len = table.size();
        st->compose_mode = mode;
    }
    CallResult convert(std::initializer_list<uint32_t> cps, size_t room = 64) {
        return engine_call(st, ucs4be(cps), room);
    }
};

TEST_F(Compose, FirstMatchingEntryDecides) {
    struct Case {
        bool short_first;
        std::vector<uint32_t> in;
        Bytes out;
        const char *note;
    };
    const Case cases[] = {
        {true,
         {P, Q, R},
         bytes({0xB0, 0xA1, 'R'}),
         "(P,Q) first: the longer entry is never reached"},
        {true, {P, Q, S}, bytes({0xB0, 0xA1, 'S'}), "(P,Q) first"},
        {true, {P, S}, bytes_of("PS"), "no entry for P S"},
        {false, {P, Q, R}, bytes({0xA1, 0xA1}), "(P,Q,R) first"},
        {false, {P, Q, S}, bytes_of("PQS"), "(P,Q,R) is the first match for P Q, and S breaks it"},
        {false, {Q, P, Q, R, S}, bytes({'Q', 0xA1, 0xA1, 'S'}), "composition inside other text"},
        {false, {P, P, Q, R}, bytes({'P', 0xA1, 0xA1}), "P P Q R: the second P starts the match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        compose_entry pq = entry({P, Q}, kPQ), pqr = entry({P, Q, R}, kPQR);
        open_compose(c.short_first ? std::vector<compose_entry>{pq, pqr}
                                   : std::vector<compose_entry>{pqr, pq});
        Bytes in;
        for (uint32_t cp : c.in) {
            Bytes one = ucs4be({cp});
            in.insert(in.end(), one.begin(), one.end());
        }
        CallResult r = engine_call(st, in, 64);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.consumed, in.size());
        EXPECT_EQ(hex(r.output), hex(c.out));
        EXPECT_EQ(st->compose_buf_len, 0u);
    }
}

TEST_F(Compose, EntriesOfOneAndFourCodes) {
    open_compose({entry({P}, 0x41), entry({Q, R, S, P}, kPQR)});
    CallResult r = convert({P, Q, R, S, P, Q});
    // Q at the end is a partial match of the four-code entry and is held.
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, 24u);
    EXPECT_EQ(hex(r.output), hex(bytes({'A', 0xA1, 0xA1})));
    EXPECT_EQ(st->compose_buf_len, 1u);
}

// A partial match at the end of the input is consumed and held in compose_buf;
// the next call finishes it.
TEST_F(Compose, PartialMatchCarriedAcrossCalls) {
    open_compose({entry({P, Q, R}, kPQR)});
    CallResult a = convert({'x', P, Q});
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.consumed, 12u) << "the held codes count as consumed";
    EXPECT_EQ(hex(a.output), "78");
    ASSERT_EQ(st->compose_buf_len, 2u);
    EXPECT_EQ(st->compose_buf[0], P);
    EXPECT_EQ(st->compose_buf[1], Q);

    CallResult b = convert({R, 'y'});
    EXPECT_EQ(b.result, 0u);
    EXPECT_EQ(b.consumed, 8u);
    EXPECT_EQ(hex(b.output), hex(bytes({0xA1, 0xA1, 'y'})));
    EXPECT_EQ(st->compose_buf_len, 0u);
}

// The same input converted in one call and split at every character boundary
// gives the same bytes, for both orders of the two entries.
TEST_F(Compose, SplitAtEveryCharacterBoundary) {
    // Every split that leaves a partial match behind is continued by the next
    // call's first character.
    const std::vector<uint32_t> in = {'A', P, Q, R, 'B', P, Q, R, 'C'};
    for (bool short_first : {true, false}) {
        compose_entry pq = entry({P, Q}, kPQ), pqr = entry({P, Q, R}, kPQR);
        std::vector<compose_entry> tab =
            short_first ? std::vector<compose_entry>{pq, pqr} : std::vector<compose_entry>{pqr, pq};
        Bytes all;
        for (uint32_t cp : in) {
            Bytes one = ucs4be({cp});
            all.insert(all.end(), one.begin(), one.end());
        }
        open_compose(tab);
        CallResult whole = engine_call(st, all, 64);
        ASSERT_EQ(whole.result, 0u);
        for (size_t k = 1; k < in.size(); ++k) {
            SCOPED_TRACE(std::to_string(k) + (short_first ? " (P,Q) first" : " (P,Q,R) first"));
            open_compose(tab);
            CallResult a =
                engine_call(st, Bytes(all.begin(), all.begin() + static_cast<long>(4 * k)), 64);
            CallResult b =
                engine_call(st, Bytes(all.begin() + static_cast<long>(4 * k), all.end()), 64);
            EXPECT_EQ(a.result, 0u);
            EXPECT_EQ(b.result, 0u);
            EXPECT_EQ(a.consumed + b.consumed, all.size());
            Bytes out = a.output;
            out.insert(out.end(), b.output.begin(), b.output.end());
            EXPECT_EQ(hex(out), hex(whole.output));
        }
    }
}

// A flush writes held codes as ordinary text; without room it fails and keeps
// them, and a second flush with room writes them.
TEST_F(Compose, FlushWritesHeldCodes) {
    open_compose({entry({P, Q, R}, kPQR)});
    ASSERT_EQ(convert({P, Q}).result, 0u);
    ASSERT_EQ(st->compose_buf_len, 2u);

    CallResult tight = engine_flush(st, 1);
    EXPECT_EQ(tight.result, kFail);
    EXPECT_EQ(tight.error, E2BIG);
    EXPECT_TRUE(tight.output.empty()) << "all or nothing";
    EXPECT_EQ(st->compose_buf_len, 2u);

    CallResult ok = engine_flush(st, 2);
    EXPECT_EQ(ok.result, 0u);
    EXPECT_EQ(hex(ok.output), hex(bytes_of("PQ")));
    EXPECT_EQ(st->compose_buf_len, 0u);
}

// A read error in the middle of a match delivers the first character; the bad
// character is then reported in its own step.
TEST_F(Compose, ErrorInsideAMatchDeliversTheFirstCharacter) {
    open_compose({entry({P, Q}, kPQ)});
    CallResult r = convert({'a', P, 0xD800, Q});
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, EILSEQ);
    EXPECT_EQ(r.consumed, 8u) << "a and P consumed, stopped at the surrogate";
    EXPECT_EQ(hex(r.output), hex(bytes_of("aP")));

    // P was delivered and is not held: a Q that follows does not join it.
    CallResult next = convert({Q});
    EXPECT_EQ(next.result, 0u);
    EXPECT_EQ(hex(next.output), "51");
}

// Bytes that carry no character (a UCS-4 byte-order mark) end a match like an
// error: P is delivered once, and Q after the mark does not join it.
TEST_F(Compose, NoCharacterEndsAMatch) {
    open_compose({entry({P, Q}, kPQ)});
    CallResult r = convert({P, 0xFEFF, Q});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, 12u);
    EXPECT_EQ(hex(r.output), hex(bytes_of("PQ")));
}

TEST_F(Compose, ExpansionModeDoesNotComposeWhileReading) {
    open_compose({entry({P, Q}, kPQ)}, /*mode=*/1);
    CallResult r = convert({P, Q});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(bytes_of("PQ")));
    EXPECT_EQ(st->compose_buf_len, 0u);
}

TEST_F(Compose, EmptyTableWhileComposingIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, icvtest::death_test_style());
    EXPECT_DEATH(
        {
            open_compose({});
            st->compose_table =
                reinterpret_cast<const compose_entry *>(&st->compose_buf);  // set, but empty
            st->compose_table_len = 0;
            convert({P});
        },
        "buf_len && comp_len && inc");
}

// ---------------------------------------------------------------------------
// Expansion while writing (compose_mode 1), GB18030 -> UCS-4BE.  The state's
// direct converter stages composed codes: X -> 0xFFFF0001, Y -> 0xFFFF0002,
// Z -> 0xFFFF0003, W -> 0xFFFF0004; everything else maps to itself.

int32_t stage_composed(uint32_t *out, uint32_t inc) {
    switch (inc) {
    case 'X': *out = 0xFFFF0001; break;
    case 'Y': *out = 0xFFFF0002; break;
    case 'Z': *out = 0xFFFF0003; break;
    case 'W': *out = 0xFFFF0004; break;
    default: *out = inc;
    }
    return 1;
}

struct Expand : StateFixture {
    std::vector<compose_entry> table;
    void open_expand(uint32_t flags = 0, int32_t mode = 1) {
        table = {
            entry({0x41, 0x42}, 0xFFFF0001),
            entry({0x43}, 0xFFFF0001),  // a later entry with the same code is never used
            entry({0x61, 0x62, 0x63, 0x64}, 0xFFFF0004),
            entry({0x5A}, 0x41),  // codes below 0xFFFF0000 are never looked up
        };
        compose_entry empty = entry({}, 0xFFFF0003);  // len 0: writes nothing
        table.push_back(empty);
        open(&gb18030_desc, &ucs4be_desc, flags);
        st->inc_to_inc = stage_composed;
        st->compose_table = table.data();
        st->compose_table_len = table.size();
        st->compose_mode = mode;
    }
};

TEST_F(Expand, ComposedCodesAreExpandedOnOutput) {
    struct Case {
        const char *in;
        std::vector<uint32_t> out;
        const char *note;
    };
    const Case cases[] = {
        {"X", {0x41, 0x42}, "first entry with the code"},
        {"W", {0x61, 0x62, 0x63, 0x64}, "four codes"},
        {"Y", {}, "no entry: nothing"},
        {"Z", {}, "entry of length 0: nothing"},
        {"aXbYcWd",
         {0x61, 0x41, 0x42, 0x62, 0x63, 0x61, 0x62, 0x63, 0x64, 0x64},
         "among other text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        open_expand();
        Bytes in = bytes_of(c.in);
        CallResult r = engine_call(st, in, 64);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.consumed, in.size());
        Bytes want;
        for (uint32_t cp : c.out) {
            Bytes one = ucs4be({cp});
            want.insert(want.end(), one.begin(), one.end());
        }
        EXPECT_EQ(hex(r.output), hex(want));
    }
}

TEST_F(Expand, CodesBelowTheComposedRangeAreWrittenUnchanged) {
    open_expand();
    CallResult r = engine_call(st, bytes_of("A"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0x41})));
}

// The codes of an entry go straight to the writer: a composed code among them
// is not expanded again.
TEST_F(Expand, ExpansionIsNotRecursive) {
    open_expand();
    table[0] = entry({0xFFFF0004, 0x41}, 0xFFFF0001);
    CallResult r = engine_call(st, bytes_of("X"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0xFFFF0004, 0x41})));
}

TEST_F(Expand, WithoutExpansionModeTheCodeIsWrittenItself) {
    open_expand(0, /*mode=*/0);
    // Mode 0 composes while reading instead; nothing in this table starts with 'X'.
    CallResult r = engine_call(st, bytes_of("X"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0xFFFF0001})));
}

// The expansion belongs to the character's all-or-nothing group.
TEST_F(Expand, ExpansionIsWrittenWholeOrNotAtAll) {
    open_expand();
    Bytes in = bytes_of("aX");
    CallResult r = engine_call(st, in, 11);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0x61})));

    CallResult again = engine_call(st, bytes_of("X"), 8);
    EXPECT_EQ(again.result, 0u);
    EXPECT_EQ(hex(again.output), hex(ucs4be({0x41, 0x42})));
}

// Characters held as the start of an escape ("IL-") are written at the flush
// through the same stage; here the direct converter turns 'L' into a composed
// code.
TEST_F(Expand, HeldEscapeCharactersAreExpandedInTheFlush) {
    open_expand(FLAG_RESTORE_ILLEGAL_HEX);
    st->inc_to_inc = [](uint32_t *out, uint32_t inc) -> int32_t {
        *out = inc == 'L' ? 0xFFFF0004 : inc;
        return 1;
    };
    CallResult a = engine_call(st, bytes_of("IL-"), 64);
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.consumed, 3u);
    EXPECT_TRUE(a.output.empty());
    ASSERT_EQ(st->hex_buf_len, 3u);

    const Bytes want = ucs4be({0x49, 0x61, 0x62, 0x63, 0x64, 0x2D});
    CallResult tight = engine_flush(st, want.size() - 1);
    EXPECT_EQ(tight.result, kFail);
    EXPECT_EQ(tight.error, E2BIG);
    EXPECT_TRUE(tight.output.empty());
    EXPECT_EQ(st->hex_buf_len, 3u);

    CallResult ok = engine_flush(st, want.size());
    EXPECT_EQ(ok.result, 0u);
    EXPECT_EQ(hex(ok.output), hex(want));
    EXPECT_EQ(st->hex_buf_len, 0u);
}

// The same held characters, when the next call shows they are no escape, are
// written as text before the character that broke the escape, and expanded.
TEST_F(Expand, HeldEscapeCharactersAreExpandedWhenTheEscapeBreaks) {
    open_expand(FLAG_RESTORE_ILLEGAL_HEX);
    st->inc_to_inc = [](uint32_t *out, uint32_t inc) -> int32_t {
        *out = inc == 'L' ? 0xFFFF0001 : inc;
        return 1;
    };
    ASSERT_EQ(engine_call(st, bytes_of("IL"), 64).result, 0u);
    CallResult r = engine_call(st, bytes_of("q"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0x49, 0x41, 0x42, 0x71})));
}

// The illegal-input replacement is expanded like any staged code.
TEST_F(Expand, ReplacementTextIsExpanded) {
    static const uint32_t composed_replacement[] = {0xFFFF0001};
    encoding_desc target = ucs4be_desc;
    target.non_id_char = composed_replacement;
    target.non_id_char_len = sizeof composed_replacement;
    table = {entry({0x41, 0x42}, 0xFFFF0001)};
    open(&gb18030_desc, &target, FLAG_ILLEGAL_REPLACE);
    st->compose_table = table.data();
    st->compose_table_len = table.size();
    st->compose_mode = 1;
    CallResult r = engine_call(st, bytes({0x61, 0x80, 0x62}), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(ucs4be({0x61, 0x41, 0x42, 0x62})));
    close();  // before `target` goes out of scope
}

}  // namespace
