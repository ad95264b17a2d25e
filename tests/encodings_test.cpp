// SPDX-License-Identifier: MIT
// The encodings' own functions, called directly: the GB18030 byte reader and
// writer, internal-code packing, the hexadecimal digit rule, the UCS-4BE
// writer and reader with its byte-order word, the identity mappings, and what
// the two descriptors hold.
//
// Input sits in heap blocks of exactly the size given to the function; bytes
// that a function must not look at are poisoned, so an ASan build catches any
// read beyond what a character needs.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::hex;

constexpr uint32_t kUnset = 0xDEADBEEF;  // an internal code no function stores here

// A heap copy of `in` of exactly in.size() bytes whose bytes from `readable`
// on may not be touched.
class GuardedInput {
public:
    // The block keeps its full size while the bytes from readable on are poisoned. A function can
    // so be told the true length and still be caught looking at bytes it doesn't need. In a build
    // without ASan the macro does nothing, and only the result checks remain.
    GuardedInput(const Bytes &in, size_t readable)
        : size_(in.size()), data_(new unsigned char[in.size()]) {
        if (size_) std::memcpy(data_.get(), in.data(), size_);
        if (readable < size_) ASAN_POISON_MEMORY_REGION(data_.get() + readable, size_ - readable);
    }
    // The body of a destructor runs before its members are destroyed, so the poison is lifted
    // while data_ still owns the block. The allocator then gets the memory back in its normal
    // state.
    ~GuardedInput() { ASAN_UNPOISON_MEMORY_REGION(data_.get(), size_); }
    GuardedInput(const GuardedInput &) = delete;
    GuardedInput &operator=(const GuardedInput &) = delete;
    const unsigned char *data() const { return data_.get(); }

private:
    size_t size_;
    std::unique_ptr<unsigned char[]> data_;
};

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------
// GB18030 reader

struct ReadOutcome {
    int32_t ret;
    int err;       // the state's _errno afterwards
    uint32_t inc;  // kUnset when nothing was stored
};

bool operator==(const ReadOutcome &a, const ReadOutcome &b) {
    return a.ret == b.ret && a.err == b.err && a.inc == b.inc;
}
std::ostream &operator<<(std::ostream &os, const ReadOutcome &r) {
    // std::hex stays in force on a stream, so std::dec is restored for whatever is printed next.
    return os << "{ret " << r.ret << ", _errno " << r.err << ", inc 0x" << std::hex << r.inc
              << std::dec << "}";
}

// Reads the first character of `in`; the bytes after the first `readable`
// are poisoned.
ReadOutcome read_gb(const Bytes &in, size_t readable) {
    GuardedInput block(in, readable);
    generic_iconv_state st{};
    ReadOutcome r{0, 0, kUnset};
    r.ret = read_gb18030_char(&st, block.data(), in.size(), &r.inc);
    r.err = st._errno;
    return r;
}

struct ReadCase {
    Bytes in;
    ReadOutcome want;
};

TEST(Gb18030Reader, FramesAndRejects) {
    // For an illegal sequence ret runs up to and including the first byte that breaks the form:
    // 0x80 takes 1, 81 20 takes 2, 81 30 20 takes 3 and 81 30 81 3A takes 4. A bad third byte is
    // reported at once, without waiting for a fourth.
    const ReadCase cases[] = {
        {bytes({0x00}), {1, 0, 0x00}},  // NUL is a character, not an end marker
        {bytes({0x41}), {1, 0, 0x41}},
        {bytes({0x7F}), {1, 0, 0x7F}},
        {bytes({0x80}), {1, EILSEQ, kUnset}},
        {bytes({0xFF}), {1, EILSEQ, kUnset}},
        {bytes({0x81, 0x40}), {2, 0, 0x8140}},
        {bytes({0x81, 0x7E}), {2, 0, 0x817E}},
        {bytes({0x81, 0x80}), {2, 0, 0x8180}},
        {bytes({0xFE, 0xFE}), {2, 0, 0xFEFE}},
        {bytes({0xB0, 0xA1}), {2, 0, 0xB0A1}},
        {bytes({0x81, 0x7F}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0xFF}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0x20}), {2, EILSEQ, kUnset}},  // the space belongs to the bad sequence
        {bytes({0x81, 0x00}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0x2F}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0x3A}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0x3F}), {2, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x81, 0x30}), {4, 0, 0x81308130}},
        {bytes({0xFE, 0x39, 0xFE, 0x39}), {4, 0, 0xFE39FE39}},  // valid form, no table maps it
        {bytes({0x90, 0x30, 0x81, 0x30}), {4, 0, 0x90308130}},
        {bytes({0x81, 0x30, 0x7F}), {3, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x20}), {3, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x30}), {3, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x80}), {3, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0xFF}), {3, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x81, 0x3A}), {4, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x81, 0x2F}), {4, EILSEQ, kUnset}},
        {bytes({0x81, 0x30, 0x81, 0x81}), {4, EILSEQ, kUnset}},
        {bytes({0x81, 0x39, 0xFE, 0xFF}), {4, EILSEQ, kUnset}},
    };
    // Whatever follows is never examined: it is poisoned, and it would change
    // the answer if it were read.
    const Bytes tails[] = {bytes({0x80}), bytes({0x30, 0x81, 0x30}),
                           bytes({0x40, 0x41, 0x42, 0x43, 0x44})};
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(hex(c.in));
        EXPECT_EQ(read_gb(c.in, c.in.size()), c.want);
        for (const Bytes &tail : tails) {
            SCOPED_TRACE("followed by " + hex(tail));
            // The expected ret doubles as the number of readable bytes. 81 40 followed by a tail,
            // for example, leaves only its first 2 bytes open, so the outcome must be the same as
            // without the tail.
            EXPECT_EQ(read_gb(concat(c.in, tail), static_cast<size_t>(c.want.ret)), c.want);
        }
    }
}

// These are the prefixes of both longer forms, cut where every byte so far is legal. The reader
// takes nothing, so the caller can offer the same bytes again when more have arrived.
TEST(Gb18030Reader, InputEndingInsideACharacterIsIncomplete) {
    const Bytes cases[] = {
        bytes({0x81}),
        bytes({0xFE}),
        bytes({0x81, 0x30}),
        bytes({0xFE, 0x39}),
        bytes({0x81, 0x30, 0x81}),
        bytes({0xFE, 0x39, 0xFE}),
    };
    for (const Bytes &in : cases) {
        SCOPED_TRACE(hex(in));
        EXPECT_EQ(read_gb(in, in.size()), (ReadOutcome{0, EINVAL, kUnset}));
    }
}

// Independent statement of the byte classes.
bool in_range(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }
// 126 values can lead, and the third byte of a four-byte form has the same range. Trail bytes
// leave out 0x7F. Digits lie below the trail bytes, so no second byte can belong to both forms.
bool is_lead(unsigned b) { return in_range(b, 0x81, 0xFE); }
bool is_trail(unsigned b) { return in_range(b, 0x40, 0x7E) || in_range(b, 0x80, 0xFE); }
bool is_digit(unsigned b) { return in_range(b, 0x30, 0x39); }

TEST(Gb18030Reader, EveryFirstAndSecondByte) {
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            const Bytes in = bytes({static_cast<int>(b0), static_cast<int>(b1)});
            ReadOutcome want;
            if (b0 < 0x80)
                want = {1, 0, b0};
            else if (!is_lead(b0))
                want = {1, EILSEQ, kUnset};
            else if (is_trail(b1))
                want = {2, 0, b0 << 8 | b1};
            else if (is_digit(b1))
                want = {0, EINVAL, kUnset};
            else
                want = {2, EILSEQ, kUnset};
            // An incomplete result has ret 0, and using that as the readable length would poison
            // the whole input. The reader must see both bytes to learn that the form needs four,
            // so 2 is given in that case. In the other cases the second byte is open only if the
            // character or bad sequence includes it.
            const ReadOutcome got =
                read_gb(in, want.err == EINVAL ? 2 : static_cast<size_t>(want.ret));
            if (!(got == want)) {
                ADD_FAILURE() << hex(in) << ": got " << got << ", want " << want;
                // Stops at the first difference, since one wrong range would fail for many of the
                // 65536 pairs.
                return;
            }
        }
    }
}

TEST(Gb18030Reader, EveryThirdAndFourthByte) {
    for (unsigned lead : {0x81u, 0xFEu}) {
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            for (unsigned b3 = 0; b3 < 256; ++b3) {
                const Bytes in = bytes(
                    {static_cast<int>(lead), 0x35, static_cast<int>(b2), static_cast<int>(b3)});
                ReadOutcome want;
                // The third byte is judged before the fourth. If it is no lead byte, the sequence
                // ends at 3 and the fourth byte is poisoned, so a reader that checked all four
                // together would be caught.
                if (!is_lead(b2))
                    want = {3, EILSEQ, kUnset};
                else if (!is_digit(b3))
                    want = {4, EILSEQ, kUnset};
                else
                    want = {4, 0, lead << 24 | 0x35u << 16 | b2 << 8 | b3};
                const ReadOutcome got = read_gb(in, static_cast<size_t>(want.ret));
                if (!(got == want)) {
                    ADD_FAILURE() << hex(in) << ": got " << got << ", want " << want;
                    return;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// GB18030 writer and internal-code packing

struct WriteCase {
    uint32_t inc;
    size_t room;
    int32_t ret;
    Bytes out;  // the room afterwards (0xEE where nothing was written)
};

TEST(Gb18030Writer, WritesTheUnpackedBytesOrNothing) {
    // The number of bytes comes from the size of the code: 0x41 needs 1, 0x0100 needs 2 and
    // 0x81308130 needs 4. Code 0 still takes one byte. The cases with one byte too little show
    // that a code is never written in part, and those with spare room that nothing is written
    // behind it.
    const WriteCase cases[] = {
        {0x41, 1, 1, bytes({0x41})},
        {0x00, 1, 1, bytes({0x00})},
        {0x41, 0, 0, bytes({})},
        {0x8140, 1, 0, bytes({0xEE})},
        {0x8140, 2, 2, bytes({0x81, 0x40})},
        {0x8140, 3, 2, bytes({0x81, 0x40, 0xEE})},
        {0x81308130, 3, 0, bytes({0xEE, 0xEE, 0xEE})},
        {0x81308130, 4, 4, bytes({0x81, 0x30, 0x81, 0x30})},
        {0xFE39FE39, 4, 4, bytes({0xFE, 0x39, 0xFE, 0x39})},
        {0x123456, 3, 3, bytes({0x12, 0x34, 0x56})},  // unchecked: three bytes are written as given
        {0x0100, 2, 2, bytes({0x01, 0x00})},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << c.inc << " room " << c.room);
        std::unique_ptr<unsigned char[]> room(new unsigned char[c.room]);  // exact size
        std::memset(room.get(), 0xEE, c.room);
        generic_iconv_state st{};
        EXPECT_EQ(output_gb18030_char(&st, c.inc, room.get(), c.room), c.ret);
        EXPECT_EQ(st._errno, c.ret == 0 ? E2BIG : 0);
        EXPECT_EQ(hex(Bytes(room.get(), room.get() + c.room)), hex(c.out));
    }
}

TEST(InternalCode, PacksBigEndianAndUnpacksWithoutLeadingZeros) {
    struct Case {
        Bytes mb;
        uint32_t inc;
    };
    // The length is not stored in the code but found from its highest non-zero byte. That works
    // because no longer sequence here starts with 0x00: 00 41 would pack to the same 0x41 as the
    // single byte 41. The one-byte 00 is the special case that must still unpack to one byte.
    const Case cases[] = {
        {bytes({0x00}), 0x00},
        {bytes({0x41}), 0x41},
        {bytes({0x01, 0x00}), 0x0100},
        {bytes({0xA1, 0xA1}), 0xA1A1},
        {bytes({0x12, 0x34, 0x56}), 0x123456},
        {bytes({0x81, 0x30, 0x81, 0x30}), 0x81308130},
        {bytes({0xFE, 0x39, 0xFE, 0x39}), 0xFE39FE39},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.mb));
        EXPECT_EQ(mb_to_inc(c.mb.data(), c.mb.size()), c.inc);
        unsigned char mb[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const size_t len = inc_to_mb(c.inc, mb);
        EXPECT_EQ(hex(Bytes(mb, mb + len)), hex(c.mb));
    }
    // Length 0 gives 0, and the null pointer must not be followed.
    EXPECT_EQ(mb_to_inc(nullptr, 0), 0u);
}

// ---------------------------------------------------------------------------
// Hexadecimal digits

TEST(HexDigit, AsciiDigitsAndLettersOnly) {
    const struct {
        uint32_t code;
        int32_t value;
    } cases[] = {
        {0x30, 0},  {0x39, 9},  {0x41, 10},   {0x46, 15},    {0x61, 10},   {0x66, 15},
        {0x47, -1}, {0x67, -1}, {0x2F, -1},   {0x3A, -1},    {0x40, -1},   {0x60, -1},
        {0x20, -1}, {0x00, -1}, {0x8141, -1}, {0x10030, -1}, {0x4100, -1}, {0xFFFFFFFF, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << c.code);
        EXPECT_EQ(ascii_hex_to_int(c.code), c.value);
        EXPECT_EQ(gb18030_desc.hex_to_int(c.code), c.value);
        EXPECT_EQ(ucs4be_desc.hex_to_int(c.code), c.value);
    }
    // The whole low range against the rule.
    for (uint32_t code = 0; code < 0x400; ++code) {
        const char *digits = "0123456789ABCDEF";
        // The expected value is found by searching the digit string, with a second comparison for
        // the lower-case letters. For 0x61, v 10 matches as 'A' - 'A' + 'a', so want is 10; a code
        // that matches nothing keeps -1.
        int32_t want = -1;
        for (int v = 0; v < 16; ++v)
            if (code == static_cast<unsigned char>(digits[v]) ||
                (v >= 10 && code == static_cast<uint32_t>(digits[v] - 'A' + 'a')))
                want = v;
        ASSERT_EQ(gb18030_desc.hex_to_int(code), want) << code;
        ASSERT_EQ(ucs4be_desc.hex_to_int(code), want) << code;
    }
}

// ---------------------------------------------------------------------------
// UCS-4BE: byte-order word

uint32_t &word_of(void *udata) { return static_cast<unicode_udata *>(udata)->word; }

TEST(Ucs4ByteOrderWord, CreatedUndecided) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    ASSERT_NE(udata, nullptr);
    // Only the low 12 bits are checked, because they hold the byte-order fields. All zero means
    // that no order has been decided yet. The test makes no claim about the upper bits of a new
    // block.
    EXPECT_EQ(word_of(udata) & 0xFFFu, 0u);
    std::free(udata);  // the engine frees it the same way
}

TEST(Ucs4ByteOrderWord, ReinitialisingClearsOnlyTheThreeFields) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    void *const block = udata;
    auto *raw = static_cast<uint32_t *>(udata);
    // The second call must reuse the block it is given and clear just the low 12 bits: 0xABCDE765
    // becomes 0xABCDE000. The neighbouring word raw[1] must survive, which shows that the block is
    // not wiped as a whole.
    raw[0] = 0xABCDE765;
    raw[1] = 0x12345678;
    EXPECT_EQ(init_unicode_udata(&udata), 1);
    EXPECT_EQ(udata, block) << "a second block was allocated";
    EXPECT_EQ(raw[0], 0xABCDE000u);
    EXPECT_EQ(raw[1], 0x12345678u);
    std::free(udata);
}

TEST(Ucs4ByteOrderWord, DecisionIsAlwaysBigEndianWithoutMark) {
    const uint32_t words[] = {0x00000000, 0xFFFFFFFF, 0xABCDE000, 0x00000FFF, 0x00000010};
    const unsigned char little_endian_mark[4] = {0xFF, 0xFE, 0x00, 0x00};
    for (uint32_t w : words) {
        SCOPED_TRACE(::testing::Message() << "word 0x" << std::hex << w);
        // The upper 20 bits pass through and the low 12 become 0x101, whatever they held before.
        // 0xFFFFFFFF, for example, becomes 0xFFFFF101.
        const uint32_t decided = (w & ~0xFFFu) | 0x101u;  // decided, big-endian, no mark due
        uint32_t a = w;
        assign_endianness(&a);
        EXPECT_EQ(a, decided);
        uint32_t s = w;
        // The bytes passed in are a little-endian mark, and the outcome is still big-endian:
        // set_endianness takes nothing from them. detect_endianness, called below with the same
        // bytes, leaves the word as it was.
        set_endianness(&s, little_endian_mark);
        EXPECT_EQ(s, decided);
        uint32_t d = w;
        detect_endianness(&d, little_endian_mark);
        EXPECT_EQ(d, w);
    }
}

// ---------------------------------------------------------------------------
// UCS-4BE: writer and reader

class Ucs4 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(init_unicode_udata(&st_.from_enc_udata), 1);
        ASSERT_EQ(init_unicode_udata(&st_.to_enc_udata), 1);
    }
    void TearDown() override {
        // st_ starts out zeroed, and free accepts null, so this also holds when SetUp stopped
        // before both blocks existed.
        std::free(st_.from_enc_udata);
        std::free(st_.to_enc_udata);
    }
    generic_iconv_state st_{};
};

TEST_F(Ucs4, WriterWritesFourBytesBigEndianOrNothing) {
    const WriteCase cases[] = {
        {0x41, 4, 4, bytes({0x00, 0x00, 0x00, 0x41})},
        {0x3F, 4, 4, bytes({0x00, 0x00, 0x00, 0x3F})},
        {0x10FFFF, 4, 4, bytes({0x00, 0x10, 0xFF, 0xFF})},
        {0x00, 4, 4, bytes({0x00, 0x00, 0x00, 0x00})},
        {0x12345678, 5, 4, bytes({0x12, 0x34, 0x56, 0x78, 0xEE})},
        {0xFFFFFFFF, 4, 4, bytes({0xFF, 0xFF, 0xFF, 0xFF})},  // unchecked
        {0x41, 3, 0, bytes({0xEE, 0xEE, 0xEE})},
        {0x41, 0, 0, bytes({})},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << c.inc << " room " << c.room);
        // The cases share one state, so an E2BIG from an earlier case has to be cleared before the
        // next is judged.
        st_._errno = 0;
        std::unique_ptr<unsigned char[]> room(new unsigned char[c.room]);
        std::memset(room.get(), 0xEE, c.room);
        EXPECT_EQ(output_ucs4_char(&st_, c.inc, room.get(), c.room), c.ret);
        EXPECT_EQ(st_._errno, c.ret == 0 ? E2BIG : 0);
        EXPECT_EQ(hex(Bytes(room.get(), room.get() + c.room)), hex(c.out));
    }
}

// The first write decides the byte order, even when it does not fit; other
// bits of the word are left alone.
TEST_F(Ucs4, WriterDecidesTheByteOrderOnFirstUse) {
    for (size_t room : {size_t{4}, size_t{3}}) {
        SCOPED_TRACE(room);
        // The word is set back to undecided for each room, so both passes test a first write. The
        // upper bits 0xABCDE are there to show that they survive: 0xABCDE000 turns into
        // 0xABCDE101.
        word_of(st_.to_enc_udata) = 0xABCDE000;
        unsigned char out[4];
        (void)output_ucs4_char(&st_, 0x41, out, room);
        EXPECT_EQ(word_of(st_.to_enc_udata), 0xABCDE101u);
        EXPECT_EQ(word_of(st_.from_enc_udata) & 0xFFFu, 0u) << "the source side's word changed";
    }
}

TEST_F(Ucs4, ReaderAcceptsAndRejects) {
    // The reader refuses surrogates (D800 to DFFF), FFFE, FFFF and values with the top bit set. It
    // does not stop at 10FFFF, so 110000 and 7FFFFFFF pass. A mark 00 00 FE FF is taken as 4 good
    // bytes but stores FFFFFFFF, the one code that dummy_inc_to_ucs4 turns down with -1.
    const ReadCase cases[] = {
        {bytes({0x00, 0x00, 0x00, 0x41}), {4, 0, 0x41}},
        {bytes({0x00, 0x00, 0x00, 0x00}), {4, 0, 0x00}},
        {bytes({0x00, 0x00, 0xFE, 0xFF}), {4, 0, 0xFFFFFFFF}},  // a mark: no character
        {bytes({0xFF, 0xFE, 0x00, 0x00}), {4, EILSEQ, kUnset}},
        {bytes({0x00, 0x00, 0xFF, 0xFE}), {4, EILSEQ, kUnset}},
        {bytes({0x00, 0x00, 0xFF, 0xFF}), {4, EILSEQ, kUnset}},
        {bytes({0x00, 0x00, 0xD8, 0x00}), {4, EILSEQ, kUnset}},
        {bytes({0x00, 0x00, 0xDF, 0xFF}), {4, EILSEQ, kUnset}},
        {bytes({0x80, 0x00, 0x00, 0x00}), {4, EILSEQ, kUnset}},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), {4, EILSEQ, kUnset}},
        {bytes({0x00, 0x00, 0xD7, 0xFF}), {4, 0, 0xD7FF}},
        {bytes({0x00, 0x00, 0xE0, 0x00}), {4, 0, 0xE000}},
        {bytes({0x00, 0x00, 0xFE, 0xFE}), {4, 0, 0xFEFE}},
        {bytes({0x00, 0x00, 0xFF, 0x00}), {4, 0, 0xFF00}},
        {bytes({0x00, 0x00, 0xFF, 0xFD}), {4, 0, 0xFFFD}},
        {bytes({0x00, 0x10, 0xFF, 0xFF}), {4, 0, 0x10FFFF}},
        {bytes({0x00, 0x11, 0x00, 0x00}), {4, 0, 0x110000}},
        {bytes({0x7F, 0xFF, 0xFF, 0xFF}), {4, 0, 0x7FFFFFFF}},
    };
    for (const ReadCase &c : cases) {
        for (const Bytes &tail : {bytes({}), bytes({0x00, 0x00, 0x00, 0x42})}) {
            SCOPED_TRACE(hex(c.in) + " followed by " + hex(tail));
            const Bytes in = concat(c.in, tail);
            // Only the first 4 bytes are open. With the tail attached the reader is told 8 and
            // must still decide from one value.
            GuardedInput block(in, 4);
            st_._errno = 0;
            // Clearing the word makes each pass a first read. The check after the call expects
            // 0x101 for illegal values and marks too, so the decision does not depend on whether
            // the value is accepted.
            word_of(st_.from_enc_udata) = 0;
            ReadOutcome got{0, 0, kUnset};
            got.ret = read_ucs4_char(&st_, block.data(), in.size(), &got.inc);
            got.err = st_._errno;
            EXPECT_EQ(got, c.want);
            EXPECT_EQ(word_of(st_.from_enc_udata), 0x101u)
                << "the first read decides the byte order";
        }
    }
}

// With fewer than 4 bytes the reader gives up before it decides the byte order. The writer differs
// here, as it decides even when its room is too small.
TEST_F(Ucs4, ReaderNeedsAWholeValue) {
    for (const Bytes &in : {bytes({0x00}), bytes({0x00, 0x00}), bytes({0x00, 0x00, 0x00})}) {
        SCOPED_TRACE(hex(in));
        GuardedInput block(in, in.size());
        st_._errno = 0;
        uint32_t inc = kUnset;
        EXPECT_EQ(read_ucs4_char(&st_, block.data(), in.size(), &inc), 0);
        EXPECT_EQ(st_._errno, EINVAL);
        EXPECT_EQ(inc, kUnset);
        EXPECT_EQ(word_of(st_.from_enc_udata) & 0xFFFu, 0u) << "nothing was decided";
    }
}

// A valid value is stored only while no error is pending.
TEST_F(Ucs4, ReaderStoresNothingWhileAnErrorIsPending) {
    const unsigned char in[4] = {0x00, 0x00, 0x00, 0x41};
    st_._errno = EILSEQ;
    uint32_t inc = kUnset;
    EXPECT_EQ(read_ucs4_char(&st_, in, sizeof in, &inc), 4);
    EXPECT_EQ(inc, kUnset);
    EXPECT_EQ(st_._errno, EILSEQ);
}

// ---------------------------------------------------------------------------
// Identity mappings

TEST(UcsIdentity, IncToUcs4) {
    for (uint32_t code : {0x0u, 0x41u, 0xD800u, 0x10FFFFu, 0x7FFFFFFFu, 0xFFFF0000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(code);
        // The second element stands guard behind the result, so a store of more than one value
        // shows up as a change to it. The length reported through len is in bytes, hence 4 for one
        // value.
        uint32_t ucs4[2] = {kUnset, kUnset};
        size_t len = 99;
        EXPECT_EQ(dummy_inc_to_ucs4(ucs4, &len, code), 4);
        EXPECT_EQ(ucs4[0], code);
        EXPECT_EQ(ucs4[1], kUnset);
        EXPECT_EQ(len, 4u);
    }
    // 0xFFFFFFFF is the code that the reader stores for a byte-order mark, so it stands for no
    // character. The call returns -1 and must leave both outputs as they were.
    uint32_t ucs4 = kUnset;
    size_t len = 99;
    EXPECT_EQ(dummy_inc_to_ucs4(&ucs4, &len, 0xFFFFFFFF), -1);
    EXPECT_EQ(ucs4, kUnset);
    EXPECT_EQ(len, 99u);
}

// Every value is accepted: a UCS-4 target never converts non-identically.
TEST(UcsIdentity, Ucs4ToIncAcceptsEveryValue) {
    for (uint32_t value : {0x0u, 0x41u, 0xD800u, 0xFFFEu, 0x110000u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        uint32_t inc[2] = {kUnset, kUnset};
        EXPECT_EQ(dummy_ucs4_to_inc(inc, &value, 4), 4);
        EXPECT_EQ(inc[0], value);
        EXPECT_EQ(inc[1], kUnset);
    }
}

// ---------------------------------------------------------------------------
// The descriptors

void expect_texts(const encoding_desc &d) {
    ASSERT_EQ(d.non_id_char_len, 4u);
    EXPECT_EQ(d.non_id_char[0], 0x3Fu);
    ASSERT_EQ(d.non_id_prefix_len, 16u);
    ASSERT_EQ(d.illegal_prefix_len, 16u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.non_id_prefix[i], static_cast<uint32_t>("NI--"[i]));
        EXPECT_EQ(d.illegal_prefix[i], static_cast<uint32_t>("IL--"[i]));
    }
}

// The null slots are part of what the descriptor says. GB18030 keeps no data of its own between
// characters, so it has nothing to create, save or restore, and it needs no reset sequence at the
// end of output.
TEST(Descriptors, Gb18030Slots) {
    const encoding_desc &d = gb18030_desc;
    expect_texts(d);
    EXPECT_EQ(d.hex_to_int, &ascii_hex_to_int);
    EXPECT_EQ(d.init_udata, nullptr);
    EXPECT_EQ(d.save_udata, nullptr);
    EXPECT_EQ(d.restore_udata, nullptr);
    EXPECT_EQ(d.read_char, &read_gb18030_char);
    EXPECT_EQ(d.read_wchar, &read_gb18030_wchar);
    EXPECT_EQ(d.output_char, &output_gb18030_char);
    EXPECT_EQ(d.output_wchar, &output_gb18030_wchar);
    EXPECT_EQ(d.output_reset, nullptr);
    EXPECT_EQ(d.inc_to_ucs4, &gb18030_inc_to_ucs4);
    EXPECT_EQ(d.ucs4_to_inc, &ucs4_to_gb18030_inc);
}

// Compared with GB18030, this side has an init_udata, because reader and writer need a byte-order
// word. It has no wide-character slots, so it can take part only as plain bytes.
TEST(Descriptors, Ucs4beSlots) {
    const encoding_desc &d = ucs4be_desc;
    expect_texts(d);
    EXPECT_NE(d.hex_to_int, nullptr);  // same rule; checked by value above
    EXPECT_EQ(d.init_udata, &init_unicode_udata);
    EXPECT_EQ(d.save_udata, nullptr);
    EXPECT_EQ(d.restore_udata, nullptr);
    EXPECT_EQ(d.read_char, &read_ucs4_char);
    EXPECT_EQ(d.read_wchar, nullptr);
    EXPECT_EQ(d.output_char, &output_ucs4_char);
    EXPECT_EQ(d.output_wchar, nullptr);
    EXPECT_EQ(d.output_reset, nullptr);
    EXPECT_EQ(d.inc_to_ucs4, &dummy_inc_to_ucs4);
    EXPECT_EQ(d.ucs4_to_inc, &dummy_ucs4_to_inc);
}

}  // namespace
