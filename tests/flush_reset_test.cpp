// SPDX-License-Identifier: MIT
// Flush and reset: a call without input writes what the conversion holds
// (characters of an unfinished escape or composition, then the target's
// return to its initial state) and resets it; without an output pointer it
// only resets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
using icvtest::hex;
using icvtest::ucs4be_of;

using icvtest::kFail;
constexpr int kErrnoSentinel = 12345;

const icvtest::Module &gb() { return icvtest::gb18030_to_ucs4be(); }
generic_iconv_state *state_of(void *cd) { return static_cast<generic_iconv_state *>(cd); }

// The UCS-4 writer's byte-order fields: 0 undecided, 0x101 decided big-endian
// with no mark due.
uint32_t byte_order_fields(const generic_iconv_state *st) {
    return static_cast<const unicode_udata *>(st->to_enc_udata)->word & UCS4_FIELDS_MASK;
}

// A conversion holding "IL-", the start of an escape cut by the end of a call.
void *open_holding_il_dash() {
    void *cd = gb().open_attr(FLAG_RESTORE_ILLEGAL_HEX, nullptr);
    CallResult r = icvtest::call(gb(), cd, bytes_of("IL-"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(state_of(cd)->hex_buf_len, 3u);
    return cd;
}

// ---------------------------------------------------------------------------
// Plain reset

// Every spelling of a plain reset returns 0, leaves errno alone, clears the
// state's error and keeps held characters for the next call with input.
TEST(PlainReset, ClearsTheErrorAndKeepsHeldCharacters) {
    enum Spelling { no_input_no_output, null_input_pointer, null_output_pointer };
    for (Spelling s : {no_input_no_output, null_input_pointer, null_output_pointer}) {
        SCOPED_TRACE(s);
        void *cd = open_holding_il_dash();
        CallResult failed = icvtest::call(gb(), cd, bytes_of("x"), 3);  // I does not fit
        ASSERT_EQ(failed.error, E2BIG);
        ASSERT_EQ(state_of(cd)->_errno, E2BIG);

        const char *null_in = nullptr;
        char *null_out = nullptr;
        size_t in_left = 7, out_left = 64;
        errno = kErrnoSentinel;
        size_t result = s == no_input_no_output ? gb().iconv(cd, nullptr, nullptr, nullptr, nullptr)
                        : s == null_input_pointer
                            ? gb().iconv(cd, &null_in, &in_left, nullptr, nullptr)
                            : gb().iconv(cd, nullptr, &in_left, &null_out, &out_left);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(errno, kErrnoSentinel);
        EXPECT_EQ(state_of(cd)->_errno, 0);
        EXPECT_EQ(out_left, 64u);
        ASSERT_EQ(state_of(cd)->hex_buf_len, 3u);
        EXPECT_EQ(state_of(cd)->hex_buf[0], 0x49u);
        EXPECT_EQ(state_of(cd)->hex_buf[1], 0x4Cu);
        EXPECT_EQ(state_of(cd)->hex_buf[2], 0x2Du);

        CallResult next = icvtest::call(gb(), cd, bytes_of("-41"), 64);
        EXPECT_EQ(hex(next.output), "41") << "the held characters finish the escape";
        gb().close(cd);
    }
}

// The UCS-4 writer decides its byte order on first use; every reset puts it
// back to undecided, and it decides again the same way: never a mark.
TEST(PlainReset, ByteOrderStartsAfresh) {
    void *cd = gb().open();
    EXPECT_EQ(byte_order_fields(state_of(cd)), 0u);
    for (int round = 0; round < 2; ++round) {
        CallResult r = icvtest::call(gb(), cd, bytes({0x41, 0xB0, 0xA1}), 64);
        EXPECT_EQ(hex(r.output), "00 00 00 41 00 00 55 4A");
        EXPECT_EQ(byte_order_fields(state_of(cd)), 0x101u);
        if (round == 0) {
            EXPECT_TRUE(icvtest::flush(gb(), cd, 64).output.empty());
        } else {
            EXPECT_EQ(gb().iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
        }
        EXPECT_EQ(byte_order_fields(state_of(cd)), 0u);
    }
    gb().close(cd);
}

// ---------------------------------------------------------------------------
// Flush through the module

TEST(Flush, NothingHeldWritesNothing) {
    void *cd = gb().open();
    for (size_t room : {0u, 4u}) {
        CallResult f = icvtest::flush(gb(), cd, room);
        EXPECT_EQ(f.result, 0u);
        EXPECT_TRUE(f.output.empty());
    }
    // An error of an earlier call does not make the flush fail.
    CallResult bad = icvtest::call(gb(), cd, bytes({0x80}), 64);
    ASSERT_EQ(bad.error, EILSEQ);
    CallResult f = icvtest::flush(gb(), cd, 0);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(state_of(cd)->_errno, 0);
    gb().close(cd);
}

// Held characters are written as text, all or nothing; a flush that fails
// keeps them, and a second one with room finishes.
TEST(Flush, HeldEscapeCharacters) {
    void *cd = open_holding_il_dash();
    CallResult f = icvtest::flush(gb(), cd, 11);
    EXPECT_EQ(f.result, kFail);
    EXPECT_EQ(f.error, E2BIG);
    EXPECT_TRUE(f.output.empty());
    EXPECT_EQ(state_of(cd)->hex_buf_len, 3u);
    EXPECT_EQ(state_of(cd)->_errno, E2BIG);

    f = icvtest::flush(gb(), cd, 12);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(hex(f.output), "00 00 00 49 00 00 00 4C 00 00 00 2D");
    EXPECT_EQ(state_of(cd)->hex_buf_len, 0u);
    EXPECT_EQ(state_of(cd)->_errno, 0);

    EXPECT_TRUE(icvtest::flush(gb(), cd, 12).output.empty()) << "nothing is held any more";
    gb().close(cd);
}

TEST(Flush, AfterACallThatRanOutOfRoom) {
    void *cd = open_holding_il_dash();
    CallResult failed = icvtest::call(gb(), cd, bytes_of("x"), 3);
    ASSERT_EQ(failed.error, E2BIG);
    CallResult f = icvtest::flush(gb(), cd, 12);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(hex(f.output), hex(ucs4be_of("IL-")));
    gb().close(cd);
}

// A null input pointer behind a non-null address is a flush too.
TEST(Flush, NullInputPointerBehindAnAddress) {
    void *cd = open_holding_il_dash();
    const char *in = nullptr;
    size_t in_left = 0;
    Bytes out(12);
    char *o = reinterpret_cast<char *>(out.data());
    size_t o_left = out.size();
    EXPECT_EQ(gb().iconv(cd, &in, &in_left, &o, &o_left), 0u);
    EXPECT_EQ(o_left, 0u);
    EXPECT_EQ(hex(out), hex(ucs4be_of("IL-")));
    gb().close(cd);
}

// ---------------------------------------------------------------------------
// Through the engine with test-only descriptors: a target that has an
// output_reset, and slot calls logged.

std::vector<std::string> slot_log;
size_t reset_len = 4;  // bytes the test target's output_reset writes

void src_restore(void *) { slot_log.push_back("src restore"); }
int32_t src_init(void **) {
    slot_log.push_back("src init");
    return 1;
}
void tgt_save(void *) { slot_log.push_back("tgt save"); }
void tgt_restore(void *) { slot_log.push_back("tgt restore"); }
int32_t tgt_init(void **udata) {
    slot_log.push_back("tgt init");
    return init_unicode_udata(udata);
}
int32_t tgt_output(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    int32_t r = output_ucs4_char(st, inc, out, left);
    slot_log.push_back(r > 0 ? "out" : "out refused");
    return r;
}
int32_t tgt_reset(generic_iconv_state *st, unsigned char *out, size_t left) {
    slot_log.push_back("reset");
    if (left < reset_len) {
        st->_errno = E2BIG;
        return 0;
    }
    for (size_t i = 0; i < reset_len; ++i) out[i] = static_cast<unsigned char>(0xA0 + i);
    return static_cast<int32_t>(reset_len);
}

const encoding_desc *logged_source() {
    static const encoding_desc d = [] {
        encoding_desc e = gb18030_desc;
        e.restore_udata = src_restore;
        e.init_udata = src_init;
        return e;
    }();
    return &d;
}

const encoding_desc *resetting_target() {
    static const encoding_desc d = [] {
        encoding_desc e = ucs4be_desc;
        e.init_udata = tgt_init;
        e.save_udata = tgt_save;
        e.restore_udata = tgt_restore;
        e.output_char = tgt_output;
        e.output_reset = tgt_reset;
        return e;
    }();
    return &d;
}

using icvtest::engine_flush;

struct EngineFlush : icvtest::StateFixture {
    void SetUp() override {
        slot_log.clear();
        reset_len = 4;
    }
    void open(const encoding_desc *from, const encoding_desc *to, uint32_t flags = 0) {
        StateFixture::open(from, to, flags);
        slot_log.clear();
    }
};

const Bytes kResetBytes = bytes({0xA0, 0xA1, 0xA2, 0xA3});

TEST_F(EngineFlush, OutputResetIsWrittenLast) {
    open(logged_source(), resetting_target(), FLAG_RESTORE_ILLEGAL_HEX);
    (void)icvtest::engine_call(st, bytes_of("IL-"), 64);
    slot_log.clear();
    void *const udata = st->to_enc_udata;
    CallResult f = engine_flush(st, 64);
    EXPECT_EQ(f.result, 0u);
    Bytes want = ucs4be_of("IL-");
    want.insert(want.end(), kResetBytes.begin(), kResetBytes.end());
    EXPECT_EQ(hex(f.output), hex(want));
    EXPECT_EQ(slot_log, (std::vector<std::string>{"src restore", "tgt save", "out", "out", "out",
                                                  "reset", "src init", "tgt init"}));
    EXPECT_EQ(st->to_enc_udata, udata) << "re-initialised in place";

    // A plain reset only re-initialises.
    slot_log.clear();
    EXPECT_EQ(_generic_iconv(st, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(slot_log, (std::vector<std::string>{"src init", "tgt init"}));
}

// output_reset without room: E2BIG, its bytes not written and the output not
// moved for them; the held characters before it stay written and are gone
// from the state; the private data is not re-initialised.
TEST_F(EngineFlush, OutputResetWithoutRoom) {
    open(logged_source(), resetting_target());
    CallResult f = engine_flush(st, 3);
    EXPECT_EQ(f.result, kFail);
    EXPECT_EQ(f.error, E2BIG);
    EXPECT_TRUE(f.output.empty());
    f = engine_flush(st, 4);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(hex(f.output), hex(kResetBytes));

    open(logged_source(), resetting_target(), FLAG_RESTORE_ILLEGAL_HEX);
    (void)icvtest::engine_call(st, bytes_of("IL-"), 64);
    slot_log.clear();
    f = engine_flush(st, 12 + 3);
    EXPECT_EQ(f.result, kFail);
    EXPECT_EQ(f.error, E2BIG);
    EXPECT_EQ(hex(f.output), hex(ucs4be_of("IL-")));
    EXPECT_EQ(st->hex_buf_len, 0u);
    EXPECT_EQ(slot_log,
              (std::vector<std::string>{"src restore", "tgt save", "out", "out", "out", "reset"}));
    f = engine_flush(st, 4);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(hex(f.output), hex(kResetBytes));
}

// Held characters that do not fit: the group is taken back and the target's
// checkpoint restored.
TEST_F(EngineFlush, HeldCharactersTakenBack) {
    open(logged_source(), resetting_target(), FLAG_RESTORE_ILLEGAL_HEX);
    (void)icvtest::engine_call(st, bytes_of("IL-"), 64);
    slot_log.clear();
    CallResult f = engine_flush(st, 11);
    EXPECT_EQ(f.result, kFail);
    EXPECT_TRUE(f.output.empty());
    EXPECT_EQ(st->hex_buf_len, 3u);
    EXPECT_EQ(slot_log, (std::vector<std::string>{"src restore", "tgt save", "out", "out",
                                                  "out refused", "tgt restore"}));
}

// Codes of an unfinished composition are flushed after the escape characters;
// when only the escape characters fit, those stay written and the codes stay
// held.
TEST_F(EngineFlush, HeldCompositionCodes) {
    const compose_entry pq{{'P', 'Q', 0, 0}, 2, 0x554A};
    open(&gb18030_desc, &ucs4be_desc);
    st->compose_table = &pq;
    st->compose_table_len = 1;
    st->compose_mode = 0;
    CallResult r = icvtest::engine_call(st, bytes_of("P"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_TRUE(r.output.empty());
    ASSERT_EQ(st->compose_buf_len, 1u);

    st->hex_buf[0] = 'I';
    st->hex_buf[1] = 'L';
    st->hex_buf_len = 2;
    CallResult f = engine_flush(st, 11);
    EXPECT_EQ(f.result, kFail);
    EXPECT_EQ(f.error, E2BIG);
    EXPECT_EQ(hex(f.output), hex(ucs4be_of("IL")));
    EXPECT_EQ(st->hex_buf_len, 0u);
    EXPECT_EQ(st->compose_buf_len, 1u);

    f = engine_flush(st, 4);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(hex(f.output), hex(ucs4be_of("P")));
    EXPECT_EQ(st->compose_buf_len, 0u);
}

}  // namespace
