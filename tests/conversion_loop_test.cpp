// SPDX-License-Identifier: MIT
// The conversion loop as a caller sees it: how far a call gets, what it
// writes, what it returns, and what the conversion keeps between calls.
//
// Most cases run twice: through the loaded module GB18030@UCS-4BE.so (its
// specialised loop) and through the engine with a hand-built state whose
// GB18030 reader is reached through a wrapper, so that the general path
// through the descriptor slots runs.  Both must behave the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "support/slot_path.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::CallResult;
using icvtest::hex;
using icvtest::ucs4be;

using icvtest::kFail;

using icvtest::cat;

using icvtest::Path;

// Adapts the shared naming function to the signature the test framework expects for parameter
// names.
std::string path_name(const ::testing::TestParamInfo<Path> &p) {
    return icvtest::path_name(p.param);
}

// One open conversion on either path.
class Loop : public ::testing::TestWithParam<Path> {
protected:
    // Runs even when an ASSERT ends the test body early, so the conversion is still released.
    void TearDown() override { close(); }

    // Closes the previous conversion first, so a table loop can call this once per row and start
    // each row with fresh state.
    void open(int32_t flags = 0) {
        close();
        conv_ = icvtest::open_gb18030_to_ucs4be(GetParam(), flags);
        // Borrowed from conv_, which must outlive each use of it.
        st_ = conv_->state();
        // An all-ones pointer is how a failed open is reported, so a null check would miss it. A
        // failure leaves only this helper, not the calling test.
        ASSERT_NE(st_, reinterpret_cast<generic_iconv_state *>(-1));
    }
    // Drops the borrowed pointer together with its owner, so st_ never outlasts the conversion.
    void close() {
        conv_.reset();
        st_ = nullptr;
    }
    CallResult convert(const Bytes &in, size_t room) { return conv_->call(in, room); }
    // A flush with no input count either (null input, an output buffer of
    // `room` bytes).
    CallResult flush(size_t room) {
        CallResult r;
        // The extra byte is a guard just past the room, and it keeps the buffer non-empty when
        // room is 0.
        Bytes out(room + 1, 0xEE);
        char *o = reinterpret_cast<char *>(out.data());
        size_t left = room;
        errno = 12345;
        // Null input asks for a return to the initial state; the output buffer is there for any
        // bytes that this may need to write.
        r.result = conv_->iconv(nullptr, nullptr, &o, &left);
        r.error = errno;
        EXPECT_EQ(out[room], 0xEE) << "wrote past the room given";
        r.output.assign(out.begin(), out.begin() + static_cast<long>(room - left));
        return r;
    }
    // A plain reset: no output buffer at all.
    size_t reset() { return conv_->iconv(nullptr, nullptr, nullptr, nullptr); }
    // The target's private word. The tests look at its low 12 bits: 0 while the byte order is
    // undecided, 0x101 once big-endian output has begun.
    uint32_t target_word() const { return static_cast<unicode_udata *>(st_->to_enc_udata)->word; }

    std::unique_ptr<icvtest::Conversion> conv_;
    generic_iconv_state *st_ = nullptr;
};

// Every TEST_P of this fixture runs once per path, so an expectation added to one must hold for
// both the specialised loop and the slots.
INSTANTIATE_TEST_SUITE_P(BothPaths, Loop, ::testing::Values(Path::module, Path::slots), path_name);

// ---------------------------------------------------------------------------
// One call: how far it gets

struct CallCase {
    const char *what;
    int32_t flags;
    Bytes in;
    size_t room;
    Bytes out;
    int err;  // 0: success with result 0
    // Input bytes accepted before the call stopped; the character that caused an error is not
    // counted.
    size_t consumed;
};

const Bytes A = bytes_of("A");
const Bytes B = bytes_of("B");
// The bytes 00 00 00 41: each code takes four bytes of output, which is what the rooms in the
// tables are measured against.
const Bytes kA = ucs4be({0x41});
const Bytes kB = ucs4be({0x42});

TEST_P(Loop, OneCall) {
    // In the 7-byte row A takes 4 and leaves 3, too few for one code, so the four-byte character
    // stays unconsumed. EINVAL means more input could still complete the character, EILSEQ that
    // none could. An escape for one byte is six codes, hence 24 bytes; in the 40-byte row A leaves
    // 36, the escape for the two bad bytes needs more, and none of it is written.
    const CallCase cases[] = {
        {"one byte, exact room", 0, A, 4, kA, 0, 1},
        {"one byte, a byte to spare", 0, A, 5, kA, 0, 1},
        {"second character finds no room", 0, bytes_of("AB"), 4, kA, E2BIG, 1},
        {"3 bytes of room write nothing", 0, A, 3, {}, E2BIG, 0},
        {"two-byte character, 3 bytes of room", 0, bytes({0xB0, 0xA1}), 3, {}, E2BIG, 0},
        {"four-byte character after A, 7 bytes", 0, cat({A, bytes({0x81, 0x30, 0x81, 0x30})}), 7,
         kA, E2BIG, 1},
        {"exactly full at the end of the input", 0, bytes_of("AB"), 8, cat({kA, kB}), 0, 2},
        {"input, no room", 0, A, 0, {}, E2BIG, 0},
        {"lone lead byte", 0, bytes({0x81}), 8, {}, EINVAL, 0},
        {"A then a lead byte", 0, cat({A, bytes({0xB0})}), 8, kA, EINVAL, 1},
        {"A then three bytes of a four-byte character", 0, cat({A, bytes({0x81, 0x30, 0x81})}), 16,
         kA, EINVAL, 1},
        {"0x80 where a character starts", 0, bytes({0x80}), 8, {}, EILSEQ, 0},
        {"0x80 after AB", 0, cat({bytes_of("AB"), bytes({0x80}), B}), 16, cat({kA, kB}), EILSEQ, 2},
        {"0xFF after A", 0, cat({A, bytes({0xFF}), B}), 16, kA, EILSEQ, 1},
        {"lead byte, bad trail", 0, cat({A, bytes({0x81, 0x7F}), B}), 16, kA, EILSEQ, 1},
        {"bad fourth byte", 0, cat({A, bytes({0x81, 0x30, 0x81, 0x3A}), B}), 16, kA, EILSEQ, 1},
        {"NUL is a character", 0, bytes({0x41, 0x00, 0x42}), 12, ucs4be({0x41, 0, 0x42}), 0, 3},
        {"lone NUL", 0, bytes({0x00}), 4, ucs4be({0}), 0, 1},
        {"four-byte code without value", 0, cat({A, bytes({0x90, 0x30, 0x81, 0x30}), B}), 16, kA,
         EILSEQ, 1},
        {"just past the last mapped code", 0, bytes({0x84, 0x31, 0xA5, 0x30}), 8, {}, EILSEQ, 0},
        {"largest four-byte form", 0, bytes({0xFE, 0x39, 0xFE, 0x39}), 8, {}, EILSEQ, 0},
        // A character's codes are written all together or not at all.
        {"escape needs 24 bytes, has 23", FLAG_ILLEGAL_HEX, bytes({0x80}), 23, {}, E2BIG, 0},
        {"escape in exactly 24 bytes", FLAG_ILLEGAL_HEX, bytes({0x80}), 24,
         ucs4be({'I', 'L', '-', '-', '8', '0'}), 0, 1},
        {"escape after A without room", FLAG_ILLEGAL_HEX, cat({A, bytes({0x81, 0x7F})}), 40, kA,
         E2BIG, 1},
        {"replacement", FLAG_ILLEGAL_REPLACE, cat({bytes({0x80}), A}), 8, ucs4be({0x3F, 0x41}), 0,
         2},
    };
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh conversion per row, so neither _errno nor the byte-order decision of an earlier
        // row can influence this one.
        open(c.flags);
        const CallResult r = convert(c.in, c.room);
        EXPECT_EQ(hex(r.output), hex(c.out));
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.result, c.err == 0 ? 0 : kFail);
        // errno was preset to garbage: a successful call with input clears it.
        EXPECT_EQ(r.error, c.err);
        // The state holds its own copy of the error besides errno, and both must agree after
        // success as well as failure.
        EXPECT_EQ(st_->_errno, c.err) << "_errno keeps the call's error";
    }
}

// An input count of 0 (with a real input pointer: a null one asks for a
// flush) converts nothing, moves nothing, and succeeds.
TEST_P(Loop, NoInput) {
    // Room 0 matters because with nothing to convert a full output buffer must not be reported as
    // E2BIG.
    for (size_t room : {size_t{8}, size_t{0}}) {
        SCOPED_TRACE(room);
        open();
        const char text[] = "A";
        const char *in = text;
        size_t in_left = 0;
        char out[8];
        char *o = out;
        size_t o_left = room;
        // Must come back as 0: a call with a real input pointer clears errno even when the count
        // is 0.
        errno = 12345;
        const size_t result = conv_->iconv(&in, &in_left, &o, &o_left);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(in, text);
        EXPECT_EQ(in_left, 0u);
        EXPECT_EQ(o, out);
        EXPECT_EQ(o_left, room);
        // The byte order is decided by the first write, so a call that writes nothing must leave
        // these bits at 0.
        EXPECT_EQ(target_word() & 0xFFFu, 0u) << "nothing was written, nothing decided";
    }
}

TEST_P(Loop, ErrorIsKeptUntilTheNextCallWithInput) {
    open();
    // Three calls on one conversion: the second error replaces the first, and only the third call,
    // which succeeds, sets the stored error back to 0.
    EXPECT_EQ(convert(bytes({0x80}), 8).error, EILSEQ);
    EXPECT_EQ(st_->_errno, EILSEQ);
    // Two bytes of room cannot hold one four-byte code, so this fails although the input is good.
    EXPECT_EQ(convert(A, 2).error, E2BIG);
    EXPECT_EQ(st_->_errno, E2BIG);
    const CallResult r = convert(A, 4);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(st_->_errno, 0);
}

// An incomplete character is left unconsumed and converts once whole.
TEST_P(Loop, CharacterSplitAcrossCalls) {
    // One two-byte and one four-byte character, so that prefixes of one, two and three bytes are
    // all tried.
    const Bytes chars[] = {bytes({0xB0, 0xA1}), bytes({0x81, 0x35, 0xF4, 0x37})};
    const uint32_t code_points[] = {0x554A, 0x1E3F};
    for (int i = 0; i < 2; ++i) {
        const Bytes &whole = chars[i];
        SCOPED_TRACE(hex(whole));
        open();
        // Each longer prefix begins again at the character's first byte, because the refused bytes
        // were not consumed. The caller has to keep them and pass them again with the rest; the
        // state remembers none of them.
        for (size_t n = 1; n < whole.size(); ++n) {
            const CallResult head =
                convert(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), 8);
            EXPECT_EQ(head.result, kFail);
            EXPECT_EQ(head.error, EINVAL);
            EXPECT_EQ(head.consumed, 0u);
            EXPECT_TRUE(head.output.empty());
        }
        // Uses the same conversion that refused every prefix, so a leftover from those failures
        // would show in the output or the consumed count.
        const CallResult r = convert(whole, 8);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.consumed, whole.size());
        EXPECT_EQ(hex(r.output), hex(ucs4be({code_points[i]})));
    }
}

// ---------------------------------------------------------------------------
// One-shot mode: the NUL and end-of-input rules

TEST_P(Loop, OneShotRules) {
    // Without the skip flag a NUL ends the call with result 0 and stays unconsumed. In the 4-byte
    // room A fills the output first, so the result is E2BIG and the NUL is never reached. Under
    // replacement the two-byte tail 0x81 0x30 becomes a single 0x3F and counts as consumed, 3
    // bytes in all.
    const CallCase cases[] = {
        {"stops in front of NUL", 0, bytes({0x41, 0x00, 0x42}), 16, kA, 0, 1},
        {"NUL first", 0, bytes({0x00, 0x42}), 16, {}, 0, 0},
        {"NUL skipped", FLAG_SKIP_NUL, bytes({0x41, 0x00, 0x42, 0x00}), 16, cat({kA, kB}), 0, 4},
        {"room used up at the NUL", 0, bytes({0x41, 0x00}), 4, kA, E2BIG, 1},
        {"incomplete tail", 0, bytes({0x41, 0x81, 0x30}), 16, kA, EINVAL, 1},
        {"incomplete tail replaced", FLAG_ILLEGAL_REPLACE, bytes({0x41, 0x81, 0x30}), 16,
         ucs4be({0x41, 0x3F}), 0, 3},
    };
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.flags);
        // Switches the open conversion to one-shot rules by hand. It has to follow open, which
        // creates a new state.
        st_->via_iconvstr = 1;
        const CallResult r = convert(c.in, c.room);
        EXPECT_EQ(hex(r.output), hex(c.out));
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.result, c.err == 0 ? 0 : kFail);
        EXPECT_EQ(r.error, c.err);
    }
}

// ---------------------------------------------------------------------------
// The mapping, end to end

struct MapRow {
    Bytes gb;
    uint32_t ucs4;
};

TEST_P(Loop, TellingRowsOfTheMapping) {
    // The rows sit at the edges of ranges. From A1 40 at U+E4C6 to A7 A0 at U+E765 there are 7
    // lead bytes with 96 trail bytes each, 672 codes, so the last lies 0x29F above the first.
    // After U+D7FF the next four-byte code jumps to U+E76C, as surrogates are not characters.
    const MapRow rows[] = {
        {bytes({0x41}), 0x41},
        {bytes({0x7F}), 0x7F},
        {bytes({0x81, 0x40}), 0x4E02},
        {bytes({0xA1, 0xA1}), 0x3000},
        {bytes({0xB0, 0xA1}), 0x554A},
        {bytes({0xA2, 0xE3}), 0x20AC},
        {bytes({0xA8, 0xBF}), 0x01F9},
        {bytes({0xA8, 0xBC}), 0xE7C7},  // 2000 edition: private use, not U+1E3F
        {bytes({0xA6, 0xD9}), 0xE78D},  // 2000 edition: private use, not U+FE10
        {bytes({0xFE, 0x51}), 0xE816},
        {bytes({0xAA, 0xA1}), 0xE000},  // user-defined areas
        {bytes({0xFE, 0xFE}), 0xE4C5},
        {bytes({0xA1, 0x40}), 0xE4C6},
        {bytes({0xA7, 0xA0}), 0xE765},
        {bytes({0x81, 0x30, 0x81, 0x30}), 0x0080},  // first four-byte code
        {bytes({0x81, 0x35, 0xF4, 0x37}), 0x1E3F},
        {bytes({0x82, 0x35, 0x8F, 0x33}), 0x9FA6},
        {bytes({0x83, 0x36, 0xC7, 0x38}), 0xD7FF},  // below the surrogates
        {bytes({0x83, 0x36, 0xC7, 0x39}), 0xE76C},  // the next is past them
        {bytes({0x83, 0x36, 0xD0, 0x30}), 0xE865},
        {bytes({0x84, 0x30, 0x81, 0x30}), 0xF8FF},
        {bytes({0x84, 0x31, 0xA4, 0x38}), 0xFFFE},
        {bytes({0x84, 0x31, 0xA4, 0x39}), 0xFFFF},  // last four-byte code
    };
    // Collects every row for one joined conversion, where the loop must find the borders between
    // one-, two- and four-byte characters itself.
    Bytes all_in, all_out;
    for (const MapRow &row : rows) {
        SCOPED_TRACE(hex(row.gb));
        open();
        const CallResult r = convert(row.gb, 8);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.consumed, row.gb.size());
        EXPECT_EQ(hex(r.output), hex(ucs4be({row.ucs4})));
        all_in = cat({all_in, row.gb});
        all_out = cat({all_out, ucs4be({row.ucs4})});
    }
    open();
    // The room is exactly 4 bytes for each of the 23 rows, 92 in total. A single extra code, such
    // as a byte-order mark, would make the call fail.
    const CallResult r = convert(all_in, all_out.size());
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, all_in.size());
    EXPECT_EQ(hex(r.output), hex(all_out));
}

// Well-formed four-byte codes outside 0x81308130-0x8431A439 have no value.
TEST_P(Loop, FourByteCodesWithoutValueAreIllegal) {
    // 84 31 A5 30 directly follows the last mapped code 84 31 A4 39: the fourth byte runs only
    // from 0x30 to 0x39, then the third steps up.
    const Bytes codes[] = {
        bytes({0x84, 0x31, 0xA5, 0x30}), bytes({0x84, 0x31, 0xFE, 0x39}),
        bytes({0x85, 0x30, 0x81, 0x30}), bytes({0x90, 0x30, 0x81, 0x30}),
        bytes({0xE3, 0x32, 0x9A, 0x35}), bytes({0xFE, 0x39, 0xFE, 0x39}),
    };
    for (const Bytes &code : codes) {
        SCOPED_TRACE(hex(code));
        open();
        const CallResult r = convert(code, 8);
        EXPECT_EQ(r.result, kFail);
        EXPECT_EQ(r.error, EILSEQ);
        EXPECT_EQ(r.consumed, 0u);
        // Opened again because the flags are given at open; the same code is now accepted.
        open(FLAG_ILLEGAL_REPLACE);
        const CallResult replaced = convert(code, 8);
        EXPECT_EQ(replaced.result, 0u);
        // All four bytes go as one unit. Consuming only the lead byte would let the 0x30 or 0x31
        // after it appear as a digit.
        EXPECT_EQ(replaced.consumed, 4u);
        EXPECT_EQ(hex(replaced.output), hex(ucs4be({0x3F})));
    }
}

// ---------------------------------------------------------------------------
// Byte-order word, reset, private data

TEST_P(Loop, NoByteOrderMarkAtStartOrAfterAReset) {
    open();
    // The mask keeps just the 12 bits these tests have expectations for; nothing is claimed about
    // the rest of the word.
    EXPECT_EQ(target_word() & 0xFFFu, 0u);
    EXPECT_EQ(hex(convert(A, 8).output), hex(kA));
    EXPECT_EQ(target_word() & 0xFFFu, 0x101u) << "decided, big-endian, no mark due";

    // The flush writes nothing for this target, yet it still has to undo the byte-order decision
    // made by the first conversion.
    const CallResult flushed = flush(8);
    EXPECT_EQ(flushed.result, 0u);
    EXPECT_TRUE(flushed.output.empty());
    EXPECT_EQ(target_word() & 0xFFFu, 0u) << "undecided again";
    EXPECT_EQ(hex(convert(B, 8).output), hex(kB));

    EXPECT_EQ(reset(), 0u);  // plain reset, no output buffer
    EXPECT_EQ(target_word() & 0xFFFu, 0u);
    // Four bytes and no more: the decision is made anew after the reset, again without a mark in
    // front.
    EXPECT_EQ(hex(convert(bytes({0xB0, 0xA1}), 8).output), hex(ucs4be({0x554A})));
}

// ---------------------------------------------------------------------------
// Through the module only: entry points

class Entry : public ::testing::Test {
protected:
    static const icvtest::Module &m() { return icvtest::gb18030_to_ucs4be(); }
    static generic_iconv_state *state(void *cd) { return static_cast<generic_iconv_state *>(cd); }
};

TEST_F(Entry, FreshConversion) {
    void *cd = m().open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    ASSERT_NE(cd, nullptr);
    const generic_iconv_state *st = state(cd);
    // Compared by address with the descriptors looked up by name in the loaded module, which shows
    // that the module's entry point wired up its own pair.
    EXPECT_EQ(st->from_enc, m().symbol("gb18030_desc"));
    EXPECT_EQ(st->to_enc, m().symbol("ucs4be_desc"));
    // Only the target has private data here; the source side has nothing to keep between
    // characters.
    EXPECT_EQ(st->from_enc_udata, nullptr);
    ASSERT_NE(st->to_enc_udata, nullptr);
    EXPECT_EQ(static_cast<unicode_udata *>(st->to_enc_udata)->word & 0xFFFu, 0u);
    EXPECT_EQ(st->_errno, 0);
    EXPECT_EQ(st->flags, 0u);
    EXPECT_EQ(st->non_id_count, 0u);
    // Joined with OR, so one nonzero field is enough to fail the check.
    EXPECT_EQ(st->from_wchar | st->to_wchar | st->via_iconvstr | st->compose_mode | st->ctl7_value,
              0);
    EXPECT_EQ(st->inc_to_inc, nullptr);
    EXPECT_EQ(st->compose_table, nullptr);
    EXPECT_EQ(st->compose_buf_len + st->hex_buf_len + st->saved_bytes_len, 0u);
    // A transliteration library may or may not have been found, so only the combination of no
    // library but a function pointer is ruled out.
    if (st->translit_lib == nullptr) {
        EXPECT_EQ(st->transliterate_fn, nullptr);
    }
    m().close(cd);  // LeakSanitizer checks that the state and its private data went
}

// The behaviour word is stored whole, whatever its bits; the second argument
// is never read.
TEST_F(Entry, OpenAttrStoresTheWordAndIgnoresItsSecondArgument) {
    int junk = 7;
    // The last value is an address that cannot be read, so using the argument as a pointer would
    // crash the test.
    void *const second[] = {nullptr, &junk, reinterpret_cast<void *>(uintptr_t{1})};
    // Includes both signed extremes and all ones, so a word that was masked, checked or narrowed
    // on the way in would not come back equal.
    const int32_t words[] = {
        0, 1, FLAG_ILLEGAL_HEX | FLAG_RESTORE_ILLEGAL_HEX, 0x12345678, INT32_MAX, -1, INT32_MIN};
    for (void *reserved : second) {
        for (int32_t word : words) {
            SCOPED_TRACE(::testing::Message()
                         << "word 0x" << std::hex << word << " reserved " << reserved);
            void *cd = m().open_attr(word, reserved);
            ASSERT_NE(cd, reinterpret_cast<void *>(-1));
            EXPECT_EQ(state(cd)->flags, static_cast<uint32_t>(word));
            // Starts with every bit opposite to the expected value, so the query passes only if it
            // writes the whole integer.
            int32_t back = ~word;
            EXPECT_EQ(m().iconvctl(cd, CTL_QUERY_FLAGS, &back), 0);
            EXPECT_EQ(back, word);
            m().close(cd);
        }
    }
    EXPECT_EQ(junk, 7);
}

TEST_F(Entry, NullHandle) {
    const char text[] = "A";
    const char *in = text;
    size_t in_left = 1;
    char out[8];
    char *o = out;
    size_t o_left = sizeof out;
    errno = 0;
    // A null handle must be refused before the buffers are used; the checks below confirm that
    // neither pointer nor count moved.
    EXPECT_EQ(m().iconv(nullptr, &in, &in_left, &o, &o_left), kFail);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(in, text);
    EXPECT_EQ(in_left, 1u);
    EXPECT_EQ(o, out);
    EXPECT_EQ(o_left, sizeof out);

    errno = 0;
    // The engine function is called directly, so the null check is shown to hold there too and not
    // just behind the module's entry point.
    EXPECT_EQ(_generic_iconv(nullptr, &in, &in_left, &o, &o_left), kFail);
    EXPECT_EQ(errno, EBADF);

    // Cleared again, because the EBADF from the previous call would make the next check pass by
    // itself.
    errno = 0;
    m().close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Entry, ConversionsHaveSeparatePrivateData) {
    void *a = m().open();
    void *b = m().open();
    ASSERT_NE(a, reinterpret_cast<void *>(-1));
    ASSERT_NE(b, reinterpret_cast<void *>(-1));
    // Distinct addresses alone do not prove independence, so the conversions below also check that
    // the contents stay apart.
    EXPECT_NE(state(a)->to_enc_udata, state(b)->to_enc_udata);
    auto word = [](void *cd) {
        return static_cast<unicode_udata *>(state(cd)->to_enc_udata)->word & 0xFFFu;
    };
    // Converts on a only, before b is used, so that a shared word would show up as a decision in
    // b.
    EXPECT_EQ(hex(icvtest::call(m(), a, A, 4).output), hex(kA));
    EXPECT_EQ(word(a), 0x101u);
    EXPECT_EQ(word(b), 0u) << "the other conversion's byte order was decided too";
    EXPECT_EQ(hex(icvtest::call(m(), b, B, 4).output), hex(kB));
    m().close(a);
    m().close(b);
}

// ---------------------------------------------------------------------------
// Through the engine only: the checkpoints of the private data

struct Checkpoints {
    // Kept global because the hooks are plain function pointers, and a lambda with captures cannot
    // become one.
    int source_save = 0, source_restore = 0, target_save = 0, target_restore = 0;
} checkpoints;

// A copy of the real descriptor with two hooks replaced, not wrapped: they only count and ignore
// their argument. The other slots are the original ones, so the conversion itself is unchanged.
const encoding_desc kCheckpointedGb18030 = [] {
    encoding_desc d = gb18030_desc;
    d.save_udata = [](void *) { ++checkpoints.source_save; };
    d.restore_udata = [](void *) { ++checkpoints.source_restore; };
    return d;
}();
// The same for the target, with separate counters so that the two sides can be told apart.
const encoding_desc kCheckpointedUcs4be = [] {
    encoding_desc d = ucs4be_desc;
    d.save_udata = [](void *) { ++checkpoints.target_save; };
    d.restore_udata = [](void *) { ++checkpoints.target_restore; };
    return d;
}();

// The source is checkpointed at every character and rolled back when the call
// fails; the target around every character's writes, rolled back when they
// do not fit.
TEST(Checkpoint, SavedPerCharacterRestoredOnFailure) {
    // The expected counts are in the order source save, source restore, target save, target
    // restore. With room 7, A takes 4 bytes, then B is read and its write attempted with 3 left:
    // two saves and one restore on each side. An illegal or incomplete second character never
    // produces a code, so the target is saved only for A and has nothing to restore.
    const struct {
        const char *what;
        Bytes in;
        size_t room;
        Checkpoints want;
    } cases[] = {
        {"all fits", bytes_of("AB"), 8, {2, 0, 2, 0}},
        {"second does not fit", bytes_of("AB"), 7, {2, 1, 2, 1}},
        // The loop stops when the room is used up, before the next character.
        {"room used up by the first", bytes_of("AB"), 4, {1, 0, 1, 0}},
        {"illegal second", bytes({0x41, 0x80}), 8, {2, 1, 1, 0}},
        {"incomplete second", bytes({0x41, 0x81}), 8, {2, 1, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        generic_iconv_state *st = icvtest::open_state(&kCheckpointedGb18030, &kCheckpointedUcs4be);
        // Cleared after the open, so only hooks run by the conversion call or later are counted.
        checkpoints = {};
        (void)icvtest::engine_call(st, c.in, c.room);
        // Read before close_state, so the counts cover the one call and nothing done while
        // closing.
        EXPECT_EQ(checkpoints.source_save, c.want.source_save);
        EXPECT_EQ(checkpoints.source_restore, c.want.source_restore);
        EXPECT_EQ(checkpoints.target_save, c.want.target_save);
        EXPECT_EQ(checkpoints.target_restore, c.want.target_restore);
        icvtest::close_state(st);
    }
}

}  // namespace
