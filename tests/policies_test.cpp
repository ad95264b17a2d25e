// SPDX-License-Identifier: MIT
// The illegal-input and non-identical policies: which bit wins, and what each
// choice writes, consumes, counts and reports.
//
// Illegal input is driven through the GB18030 -> UCS-4BE module.  Nothing is
// non-identical there, so the non-identical paths run through the engine with
// UCS-4BE -> GB18030 (GB18030 here holds the Basic Multilingual Plane only),
// and through a small test-only target that takes ASCII alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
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
using icvtest::ucs4be_of;

using icvtest::kFail;

using icvtest::cat;

const icvtest::Module &gb() { return icvtest::gb18030_to_ucs4be(); }

using icvtest::StateFixture;

// ---------------------------------------------------------------------------
// Illegal input, GB18030 -> UCS-4BE module

constexpr int32_t D = FLAG_ILLEGAL_DISCARD, R = FLAG_ILLEGAL_REPLACE, H = FLAG_ILLEGAL_HEX;

struct IllegalCase {
    Bytes in;
    int32_t flags;
    std::string out;  // the UCS-4 text written (all ASCII here)
    int error;        // 0: success, result 0
    size_t consumed;
    const char *note;
};

TEST(IllegalInput, ChoiceAndPrecedence) {
    const Bytes a80b = bytes({0x41, 0x80, 0x42});
    const Bytes bad2 = bytes({0x81, 0x20, 0x42});  // lead byte, then a byte that cannot follow
    const Bytes bad3 = bytes({0x81, 0x30, 0x20});  // lead, digit, then no second lead
    const Bytes unmapped = bytes({0x90, 0x30, 0x81, 0x30});  // well-shaped, no table entry
    const IllegalCase cases[] = {
        {a80b, 0, "A", EILSEQ, 1, "no bit: stop at the bad byte"},
        {a80b, R, "A?B", 0, 3, "replace"},
        {a80b, D, "AB", 0, 3, "discard"},
        {a80b, H, "AIL--80B", 0, 3, "escape"},
        {a80b, D | R, "AB", 0, 3, "discard beats replace"},
        {a80b, D | H, "AB", 0, 3, "discard beats escape"},
        {a80b, R | H, "A?B", 0, 3, "replace beats escape"},
        {a80b, D | R | H, "AB", 0, 3, "discard beats both"},
        {a80b, 0x80FC, "A", EILSEQ, 1, "bits without a meaning change nothing"},
        {a80b, FLAG_NON_ID_DISCARD | FLAG_NON_ID_HEX | FLAG_TRANSLITERATE, "A", EILSEQ, 1,
         "non-identical bits do not act on illegal input"},
        {a80b, FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX, "A", EILSEQ, 1,
         "restore bits do not act on illegal input"},
        {bad2, 0, "", EILSEQ, 0, "two-byte bad sequence"},
        {bad2, R, "?B", 0, 3, "one replacement for both bytes"},
        {bad2, D, "B", 0, 3, "both bytes dropped"},
        {bad2, H, "IL--81IL--20B", 0, 3, "one escape per byte"},
        {bad3, H, "IL--81IL--30IL--20", 0, 3, "three-byte bad sequence"},
        {bad3, R, "?", 0, 3, "three-byte bad sequence replaced once"},
        {unmapped, 0, "", EILSEQ, 0, "no UCS-4 value: illegal"},
        {unmapped, R, "?", 0, 4, "unmapped replaced once"},
        {unmapped, D, "", 0, 4, "unmapped dropped"},
        {unmapped, H, "IL--90IL--30IL--81IL--30", 0, 4, "unmapped escaped byte by byte"},
        {bytes({0xFF, 0x41}), R, "?A", 0, 2, "0xFF cannot start a character"},
    };
    for (const IllegalCase &c : cases) {
        SCOPED_TRACE(std::string(c.note) + " / input " + hex(c.in));
        CallResult r = icvtest::convert_once(gb(), c.in, c.flags);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of(c.out)));
        EXPECT_EQ(r.consumed, c.consumed);
        if (c.error == 0) {
            EXPECT_EQ(r.result, 0u);
        } else {
            EXPECT_EQ(r.result, kFail);
            EXPECT_EQ(r.error, c.error);
        }
    }
}

// Good characters around bad ones are converted unchanged, whatever the choice.
TEST(IllegalInput, NeighboursAreUntouched) {
    const Bytes in = bytes({0xB0, 0xA1, 0x80, 0x81, 0x30, 0x81, 0x30});
    for (int32_t flags : {R, D, H}) {
        CallResult r = icvtest::convert_once(gb(), in, flags);
        EXPECT_EQ(r.result, 0u);
        Bytes middle = flags == R ? ucs4be_of("?") : flags == D ? Bytes{} : ucs4be_of("IL--80");
        EXPECT_EQ(hex(r.output), hex(cat({ucs4be({0x554A}), middle, ucs4be({0x80})})));
    }
}

// A choice's output is written whole or not at all; the character is not
// consumed, and a retry with more room makes the same choice.
TEST(IllegalInput, ChoiceThatDoesNotFit) {
    struct Case {
        int32_t flags;
        Bytes in;
        size_t room;
        std::string written;
        size_t consumed;
    };
    const Case cases[] = {
        {R, bytes({0x80}), 3, "", 0},
        {R, bytes({0x41, 0x80}), 7, "A", 1},
        {H, bytes({0x81, 0x20}), 47, "", 0},
        {H, bytes({0x41, 0x90, 0x30, 0x81, 0x30}), 4 + 95, "A", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.in));
        void *cd = gb().open_attr(c.flags, nullptr);
        CallResult r = icvtest::call(gb(), cd, c.in, c.room);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, E2BIG);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of(c.written)));

        CallResult again =
            icvtest::call(gb(), cd, Bytes(c.in.begin() + c.consumed, c.in.end()), 200);
        EXPECT_EQ(again.result, 0u);
        CallResult whole = icvtest::convert_once(gb(), c.in, c.flags);
        EXPECT_EQ(hex(cat({r.output, again.output})), hex(whole.output));
        gb().close(cd);
    }
}

// Outside one-shot conversions an incomplete last character is not illegal
// input: no choice applies, the call ends with EINVAL.
TEST(IllegalInput, IncompleteCharacterIsNoCaseForThePolicies) {
    for (const Bytes &tail : {bytes({0x81}), bytes({0x81, 0x30}), bytes({0x81, 0x30, 0x81})}) {
        Bytes in = cat({bytes_of("A"), tail});
        CallResult r = icvtest::convert_once(gb(), in, D | R | H);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, EINVAL);
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of("A")));
    }
}

// ---------------------------------------------------------------------------
// Non-identical characters, UCS-4BE -> GB18030 through the engine

using NonIdentical = StateFixture;

TEST_F(NonIdentical, ChoiceAndPrecedence) {
    const std::string escapes = "NI--00NI--01NI--00NI--00";  // the four input bytes of U+10000
    struct Case {
        uint32_t flags;
        std::string out;
        const char *note;
    };
    const Case cases[] = {
        {0, "a?b", "replacement by default"},
        {FLAG_NON_ID_DISCARD, "ab", "discard"},
        {FLAG_NON_ID_HEX, "a" + escapes + "b", "escape"},
        {FLAG_TRANSLITERATE, "a?b", "no library: replacement"},
        {FLAG_NON_ID_DISCARD | FLAG_NON_ID_HEX, "ab", "discard beats escape"},
        {FLAG_NON_ID_DISCARD | FLAG_TRANSLITERATE, "ab", "discard beats transliteration"},
        {FLAG_NON_ID_HEX | FLAG_TRANSLITERATE, "a" + escapes + "b", "escape beats transliteration"},
        {FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE | FLAG_ILLEGAL_HEX, "a?b",
         "illegal-input bits do not act on non-identical characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        open(&ucs4be_desc, &gb18030_desc, c.flags);
        ASSERT_EQ(st->transliterate_fn, nullptr) << "a transliteration library is installed";
        CallResult r = engine_call(st, ucs4be({0x61, 0x10000, 0x62}), 128);
        EXPECT_EQ(r.result, 1u) << "one non-identical character";
        EXPECT_EQ(r.consumed, 12u);
        EXPECT_EQ(hex(r.output), hex(bytes_of(c.out)));
    }
}

// The result counts non-identical characters, one each, whichever choice
// handled them; illegal input and identical characters count nothing.
TEST_F(NonIdentical, ResultCountsCharacters) {
    const Bytes in = ucs4be({0x61, 0x10000, 0x554A, 0x10FFFF, 0xD800, 0x7FFFFFFF, 0x62});
    struct Case {
        uint32_t flags;
        Bytes out;
    };
    const Bytes gb_554a = bytes({0xB0, 0xA1});
    const Case cases[] = {
        {FLAG_ILLEGAL_REPLACE, cat({bytes_of("a?"), gb_554a, bytes_of("???b")})},
        {FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD, cat({bytes_of("a"), gb_554a, bytes_of("b")})},
        {FLAG_ILLEGAL_HEX | FLAG_NON_ID_HEX, cat({bytes_of("aNI--00NI--01NI--00NI--00"), gb_554a,
                                                  bytes_of("NI--00NI--10NI--FFNI--FF"
                                                           "IL--00IL--00IL--D8IL--00"
                                                           "NI--7FNI--FFNI--FFNI--FFb")})},
    };
    for (const Case &c : cases) {
        open(&ucs4be_desc, &gb18030_desc, c.flags);
        CallResult r = engine_call(st, in, 512);
        EXPECT_EQ(r.result, 3u);
        EXPECT_EQ(r.consumed, in.size());
        EXPECT_EQ(hex(r.output), hex(c.out));
    }
    // An illegal character still stops the call when no illegal bit is set.
    open(&ucs4be_desc, &gb18030_desc, FLAG_NON_ID_DISCARD | FLAG_NON_ID_HEX | FLAG_TRANSLITERATE);
    CallResult r = engine_call(st, ucs4be({0x10000, 0xD800}), 64);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, EILSEQ);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(st->non_id_count, 1u);
}

// Each call counts afresh; a non-identical character whose output does not fit
// is not consumed and is counted again by the call that converts it.
TEST_F(NonIdentical, CountIsPerCallAndRetriesMakeTheSameChoice) {
    open(&ucs4be_desc, &gb18030_desc, FLAG_NON_ID_HEX);
    const Bytes in = ucs4be({0x61, 0x10000, 0x62});
    CallResult r = engine_call(st, in, 1 + 23);
    EXPECT_EQ(r.result, kFail);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(hex(r.output), hex(bytes_of("a")));

    CallResult again = engine_call(st, Bytes(in.begin() + 4, in.end()), 25);
    EXPECT_EQ(again.result, 1u);
    EXPECT_EQ(hex(again.output), hex(bytes_of("NI--00NI--01NI--00NI--00b")));

    CallResult next = engine_call(st, ucs4be({0x63}), 8);
    EXPECT_EQ(next.result, 0u) << "the count starts again at every call";
}

// ---------------------------------------------------------------------------
// A test-only target: UCS-4BE that holds ASCII only, so that characters of any
// source length can be non-identical, with its slot calls logged.

struct Probe {
    std::vector<std::string> log;
    std::vector<size_t> ucs4_lens;    // lengths given to ucs4_to_inc
    uint32_t fail_code = 0xFFFFFFFF;  // output_char refuses this code...
    int fail_errno = 0;               // ...with this error
};
Probe probe;

void note(const char *what, uint32_t code = 0xFFFFFFFF) {
    char buf[40];
    if (code == 0xFFFFFFFF)
        std::snprintf(buf, sizeof buf, "%s", what);
    else
        std::snprintf(buf, sizeof buf, "%s %02X", what, code);
    probe.log.push_back(buf);
}

void src_save(void *) { note("src save"); }
void src_restore(void *) { note("src restore"); }
void tgt_save(void *) { note("tgt save"); }
void tgt_restore(void *) { note("tgt restore"); }

int32_t ascii_output(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    if (inc == probe.fail_code) {
        st->_errno = probe.fail_errno;
        return 0;
    }
    if (left < 4) {
        st->_errno = E2BIG;
        return 0;
    }
    Bytes b = ucs4be({inc});
    for (int i = 0; i < 4; ++i) out[i] = b[i];
    note("out", inc);
    return 4;
}

int32_t ascii_ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
    probe.ucs4_lens.push_back(len);
    if (ucs4[0] >= 0x80) return 0;
    *inc = ucs4[0];
    return 4;
}

const encoding_desc *ascii_target() {
    static const encoding_desc d = [] {
        encoding_desc e = ucs4be_desc;
        e.init_udata = nullptr;
        e.save_udata = tgt_save;
        e.restore_udata = tgt_restore;
        e.read_char = nullptr;
        e.output_char = ascii_output;
        e.ucs4_to_inc = ascii_ucs4_to_inc;
        return e;
    }();
    return &d;
}

// GB18030 with its private-data checkpoints logged.
const encoding_desc *logged_gb18030() {
    static const encoding_desc d = [] {
        encoding_desc e = gb18030_desc;
        e.save_udata = src_save;
        e.restore_udata = src_restore;
        return e;
    }();
    return &d;
}

struct ProbeTarget : StateFixture {
    void SetUp() override { probe = Probe{}; }
};

// The count is one per character, whatever its length in bytes; the escape
// shows every byte of it.
TEST_F(ProbeTarget, NonIdenticalCharactersOfAnyLength) {
    const Bytes in = bytes({0x41, 0xB0, 0xA1, 0x81, 0x30, 0x81, 0x30, 0x42});
    struct Case {
        uint32_t flags;
        std::string out;
    };
    const Case cases[] = {
        {0, "A??B"},
        {FLAG_NON_ID_DISCARD, "AB"},
        {FLAG_NON_ID_HEX, "ANI--B0NI--A1NI--81NI--30NI--81NI--30B"},
    };
    for (const Case &c : cases) {
        open(&gb18030_desc, ascii_target(), c.flags);
        CallResult r = engine_call(st, in, 256);
        EXPECT_EQ(r.result, 2u);
        EXPECT_EQ(r.consumed, in.size());
        EXPECT_EQ(hex(r.output), hex(ucs4be_of(c.out)));
    }
    // Illegal input stays illegal input, uncounted.
    open(&gb18030_desc, ascii_target(), FLAG_ILLEGAL_REPLACE);
    CallResult r = engine_call(st, bytes({0x80, 0xB0, 0xA1}), 64);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(hex(r.output), hex(ucs4be_of("??")));
}

// The source's checkpoint brackets every character and is rolled back when
// the call ends in error or an escape attempt fails; the target's brackets
// every group of writes and is rolled back when the group fails.  A restored
// byte bypasses the target entirely.
TEST_F(ProbeTarget, CheckpointOrder) {
    using Log = std::vector<std::string>;
    struct Case {
        uint32_t flags;
        Bytes in;
        size_t room;
        Log log;
        const char *note;
    };
    const Case cases[] = {
        {0,
         bytes({0x41, 0x80}),
         64,
         {"src save", "tgt save", "out 41", "src save", "src restore"},
         "illegal input ends the call"},
        {FLAG_ILLEGAL_REPLACE,
         bytes({0x80, 0x42}),
         64,
         {"src save", "tgt save", "out 3F", "src save", "tgt save", "out 42"},
         "replaced"},
        {FLAG_ILLEGAL_DISCARD,
         bytes({0x80}),
         64,
         {"src save", "tgt save"},
         "a discard still opens a group"},
        {0,
         bytes_of("AB"),
         6,
         {"src save", "tgt save", "out 41", "src save", "tgt save", "tgt restore", "src restore"},
         "a write that does not fit"},
        {0,
         bytes_of("AB"),
         4,
         {"src save", "tgt save", "out 41"},
         "output used up exactly: nothing to roll back"},
        {FLAG_NON_ID_HEX,
         bytes({0xB0, 0xA1}),
         30,
         {"src save", "tgt save", "out 4E", "out 49", "out 2D", "out 2D", "out 42", "out 30",
          "out 4E", "tgt restore", "src restore"},
         "an escape run taken back"},
        {FLAG_RESTORE_ILLEGAL_HEX,
         bytes_of("x"),
         64,
         {"src save", "src restore", "tgt save", "out 78"},
         "failed escape attempt"},
        {FLAG_RESTORE_ILLEGAL_HEX, bytes_of("IL--41"), 64, {"src save"}, "restored byte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        open(logged_gb18030(), ascii_target(), c.flags);
        probe.log.clear();
        (void)engine_call(st, c.in, c.room);
        EXPECT_EQ(probe.log, c.log);
    }
}

// A writer's error other than E2BIG ends the call with that error; the
// character's output is taken back and the character is not consumed.
TEST_F(ProbeTarget, WriteErrorOtherThanNoRoom) {
    for (int err : {EILSEQ, EIO}) {
        SCOPED_TRACE(err);
        probe.fail_code = '-';
        probe.fail_errno = err;
        open(&gb18030_desc, ascii_target(), FLAG_NON_ID_HEX);
        CallResult r = engine_call(st, bytes({0x61, 0xB0, 0xA1, 0x62}), 256);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, err);
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of("a")));

        r = engine_call(st, bytes_of("a-b"), 256);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, err);
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(hex(r.output), hex(ucs4be_of("a")));
    }
}

// A substitute text reaches the target's ucs4_to_inc one value at a time.
int32_t three_letters(uint32_t *result, size_t *result_len, const uint32_t *, size_t) {
    result[0] = 'x';
    result[1] = 'y';
    result[2] = 'z';
    *result_len = 12;
    return 1;
}

TEST_F(ProbeTarget, TransliterationMapsOneValueAtATime) {
    open(&ucs4be_desc, ascii_target(), FLAG_TRANSLITERATE);
    st->transliterate_fn = three_letters;
    CallResult r = engine_call(st, ucs4be({0x61, 0xE9, 0x62}), 64);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(hex(r.output), hex(ucs4be_of("axyzb")));
    // a, é (refused), x, y, z, b
    EXPECT_EQ(probe.ucs4_lens, (std::vector<size_t>{4, 4, 4, 4, 4, 4}));
}

// inc_to_inc, when set, replaces the pair of mappings: -1 is illegal input, 0
// a non-identical character, anything else the one target code.
int32_t shouting_inc_to_inc(uint32_t *out, uint32_t inc) {
    if (inc == 'x') return -1;
    if (inc == 'y') return 0;
    if (inc == '-') {
        *out = '=';
        return 1;
    }
    *out = inc >= 'a' && inc <= 'z' ? inc - 0x20 : inc;
    return 1;
}

TEST_F(ProbeTarget, DirectConversion) {
    struct Case {
        uint32_t flags;
        std::string in;
        Bytes out;
        size_t result;
        int error;
    };
    const Case cases[] = {
        {0, "ab", ucs4be_of("AB"), 0, 0},
        {0, "ayb", ucs4be_of("A?B"), 1, 0},
        {0, "axb", ucs4be_of("A"), kFail, EILSEQ},
        {FLAG_ILLEGAL_HEX | FLAG_NON_ID_HEX, "axyb", ucs4be_of("AIL--78NI--79B"), 1, 0},
        {FLAG_ILLEGAL_REPLACE | FLAG_NON_ID_DISCARD, "axyb", ucs4be_of("A?B"), 1, 0},
        // Characters of a broken escape are converted the same way; an
        // escape is recognised on the source codes and restored raw.
        {FLAG_RESTORE_ILLEGAL_HEX, "IL-z", ucs4be_of("IL=Z"), 0, 0},
        {FLAG_RESTORE_ILLEGAL_HEX, "IL--4a", bytes({0x4A}), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        open(&gb18030_desc, &ucs4be_desc, c.flags);
        st->inc_to_inc = shouting_inc_to_inc;
        CallResult r = engine_call(st, bytes_of(c.in), 256);
        EXPECT_EQ(r.result, c.result);
        if (c.error) {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(hex(r.output), hex(c.out));
    }
    // Held escape characters too, whether written by the next call or a flush.
    open(&gb18030_desc, &ucs4be_desc, FLAG_RESTORE_ILLEGAL_HEX);
    st->inc_to_inc = shouting_inc_to_inc;
    CallResult held = engine_call(st, bytes_of("IL-"), 64);
    EXPECT_EQ(held.output.size(), 0u);
    CallResult next = engine_call(st, bytes_of("z"), 64);
    EXPECT_EQ(hex(next.output), hex(ucs4be_of("IL=Z")));
}

}  // namespace
