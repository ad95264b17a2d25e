// SPDX-License-Identifier: MIT
// The dense wide-character form of GB18030: the locale pair, the descriptor's
// wide-character slots, and whole streams of wide characters through the engine.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/gb18030_tables.h"
#include "modules/GB18030%UCS-4BE/zh_CN.GB18030.h"
#include "support/slot_path.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::hex;

// Both sentinels are values that a correct call cannot produce. Presetting errno to 12345 instead
// of 0 lets a test tell "left alone" from "cleared to 0". 0x5A5A5A5A lies far above 1611795, the
// last wide character, so finding it afterwards proves that nothing was stored.
constexpr int kErrnoSentinel = 12345;
constexpr int32_t kWcSentinel = 0x5A5A5A5A;

struct MbResult {
    int ret;
    int32_t wc;  // kWcSentinel when nothing was stored
    int err;     // errno after the call, preset to kErrnoSentinel
};

// __mbtowc_dense_gb18030 on the first n bytes of `in`, copied into a heap block
// of exactly n bytes so that ASan catches any read past n.
MbResult mbtowc_n(const Bytes &in, size_t n, bool with_pwc = true) {
    std::unique_ptr<char[]> block(new char[n]);
    // An empty Bytes may return a null data(), and memcpy must not be given a null pointer even
    // for length 0. The block itself is non-null for n 0, so that call tests "no bytes available"
    // (-1) and not the null-source query, which answers 0.
    if (n) std::memcpy(block.get(), in.data(), n);
    MbResult r{0, kWcSentinel, 0};
    errno = kErrnoSentinel;
    // With with_pwc false the function gets a null destination and r.wc keeps its sentinel. A
    // caller can therefore compare r.wc with kWcSentinel in both modes when it expects a failure.
    r.ret = __mbtowc_dense_gb18030(nullptr, with_pwc ? &r.wc : nullptr, block.get(), n);
    r.err = errno;
    return r;
}

MbResult mbtowc(const Bytes &in, bool with_pwc = true) { return mbtowc_n(in, in.size(), with_pwc); }

struct WcResult {
    int ret;
    Bytes out;  // the 4-byte room after the call, preset to 0xEE
    int err;
};

// The room is 4 bytes, the longest form in GB18030. Presetting it to 0xEE shows which bytes the
// call wrote: for 256 the room ends as 81 40 EE EE. None of the expected byte forms below contains
// 0xEE, so an untouched byte cannot pass for a written one.
WcResult wctomb(int32_t wc) {
    WcResult r{0, Bytes(4, 0xEE), 0};
    errno = kErrnoSentinel;
    r.ret = __wctomb_dense_gb18030(nullptr, reinterpret_cast<char *>(r.out.data()), wc);
    r.err = errno;
    return r;
}

// Byte classes of GB18030, written as sets rather than as the converter's tests.
bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }
// The sizes of these classes give the numbering its strides. There are 126 lead bytes, 63 + 127 =
// 190 trail bytes and 10 digits. The two-byte range thus holds 126 * 190 = 23940 characters and
// the four-byte range 126 * 10 * 126 * 10 = 1587600.
bool is_lead(unsigned b) { return in(b, 0x81, 0xFE); }
// 0x7F is the one gap between the two trail ranges. Digits lie below 0x40, so the second byte
// alone decides between the two-byte and the four-byte form.
bool is_trail(unsigned b) { return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFE); }
bool is_digit(unsigned b) { return in(b, 0x30, 0x39); }

// ---------------------------------------------------------------------------
// Bytes -> wide character

struct MbCase {
    Bytes in;
    int ret;
    int32_t wc;
};

// The expected numbers follow from the byte positions. A two-byte form is 256 + (b0 - 0x81) * 190
// + the index of its trail byte, so 82 40 gives 256 + 190 = 446. A four-byte form is 24196 + (b0 -
// 0x81) * 12600 + (b1 - 0x30) * 1260 + (b2 - 0x81) * 10 + (b3 - 0x30), so 90 30 81 30 gives 24196
// + 15 * 12600 = 213196.
TEST(MbtowcDense, KnownValues) {
    const MbCase cases[] = {
        {bytes({0x41}), 1, 0x41},
        {bytes({0x00}), 0, 0},  // the null character: 0, but still stored
        {bytes({0x7F}), 1, 127},
        {bytes({0x81, 0x40}), 2, 256},
        {bytes({0x81, 0x7E}), 2, 318},
        {bytes({0x81, 0x80}), 2, 319},  // trail 0x7F is skipped in the numbering
        {bytes({0x82, 0x40}), 2, 446},
        {bytes({0xFE, 0xFE}), 2, 24195},
        {bytes({0x81, 0x30, 0x81, 0x30}), 4, 24196},
        {bytes({0x81, 0x30, 0x81, 0x31}), 4, 24197},
        {bytes({0x81, 0x30, 0x82, 0x30}), 4, 24206},
        {bytes({0x81, 0x31, 0x81, 0x30}), 4, 25456},
        {bytes({0x84, 0x31, 0xA4, 0x39}), 4, 63615},   // U+FFFF in the tables
        {bytes({0x90, 0x30, 0x81, 0x30}), 4, 213196},  // no Unicode value needed
        {bytes({0xFE, 0x39, 0xFE, 0x39}), 4, 1611795},
    };
    for (const MbCase &c : cases) {
        SCOPED_TRACE(hex(c.in));
        MbResult r = mbtowc(c.in);
        EXPECT_EQ(r.ret, c.ret);
        EXPECT_EQ(r.wc, c.wc);
        EXPECT_EQ(r.err, kErrnoSentinel) << "success must not touch errno";

        // A null destination asks for the length alone. The return value must match the storing
        // call, including 0 for the null character.
        MbResult np = mbtowc(c.in, /*with_pwc=*/false);
        EXPECT_EQ(np.ret, c.ret);
        EXPECT_EQ(np.err, kErrnoSentinel);
    }
}

struct MbFailure {
    Bytes in;
    size_t n;
    bool eilseq;  // true: errno EILSEQ; false: incomplete, errno unchanged
    const char *note;
};

// Two kinds of failure share the return value -1 and differ only in errno. EILSEQ means that more
// input cannot help, while an unchanged errno means that the bytes so far may still grow into a
// character. The same bad third byte 0x7F appears with n 3 as incomplete and with n 4 as illegal,
// because the function judges the last two bytes only when it has all four.
TEST(MbtowcDense, Failures) {
    const MbFailure cases[] = {
        {bytes({}), 0, false, "n 0: nothing examined"},
        {bytes({0x80}), 0, false, "n 0 with an illegal byte behind it"},
        {bytes({0x80}), 1, true, "0x80 never starts a character"},
        {bytes({0xFF}), 1, true, "0xFF never starts a character"},
        {bytes({0x81}), 1, false, "lead byte alone"},
        {bytes({0xFE}), 1, false, "last lead byte alone"},
        {bytes({0x81, 0x30}), 2, false, "four-byte form announced, n 2"},
        {bytes({0x81, 0x30, 0x81}), 3, false, "four-byte form announced, n 3"},
        {bytes({0x81, 0x30, 0x7F}), 3, false, "third byte not examined while n < 4"},
        {bytes({0x81, 0x7F}), 2, true, "0x7F is no trail byte"},
        {bytes({0x81, 0xFF}), 2, true, "0xFF is no trail byte"},
        {bytes({0x81, 0x20}), 2, true, "space after a lead byte"},
        {bytes({0x81, 0x00}), 2, true, "NUL after a lead byte"},
        {bytes({0x81, 0x2F}), 2, true, "just below the digits"},
        {bytes({0x81, 0x3A}), 2, true, "just above the digits"},
        {bytes({0x81, 0x3F}), 2, true, "just below the trail bytes"},
        {bytes({0x81, 0x30, 0x7F, 0x30}), 4, true, "bad third byte"},
        {bytes({0x81, 0x30, 0x80, 0x30}), 4, true, "third byte 0x80"},
        {bytes({0x81, 0x30, 0xFF, 0x30}), 4, true, "third byte above 0xFE"},
        {bytes({0x81, 0x30, 0x81, 0x3A}), 4, true, "bad fourth byte"},
        {bytes({0x81, 0x30, 0x81, 0x2F}), 4, true, "fourth byte below the digits"},
        {bytes({0x81, 0x30, 0x81, 0x81}), 4, true, "fourth byte a lead byte"},
        {bytes({0xFF, 0x30, 0x81, 0x30}), 4, true, "first byte above 0xFE"},
    };
    for (const MbFailure &c : cases) {
        SCOPED_TRACE(c.note);
        for (bool with_pwc : {true, false}) {
            MbResult r = mbtowc_n(c.in, c.n, with_pwc);
            EXPECT_EQ(r.ret, -1);
            EXPECT_EQ(r.err, c.eilseq ? EILSEQ : kErrnoSentinel);
            EXPECT_EQ(r.wc, kWcSentinel) << "nothing is stored on failure";
        }
    }
}

// A null source is a question about shift state, not a conversion. The answer is 0 for a stateless
// encoding, whatever n says, and neither the destination nor errno may change. SIZE_MAX is
// included so that a length can't tempt the function into touching the null pointer.
TEST(MbtowcDense, NullSourceMeansNoShiftState) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{4}, SIZE_MAX}) {
        int32_t wc = kWcSentinel;
        errno = kErrnoSentinel;
        EXPECT_EQ(__mbtowc_dense_gb18030(nullptr, &wc, nullptr, n), 0);
        EXPECT_EQ(__mbtowc_dense_gb18030(nullptr, nullptr, nullptr, n), 0);
        EXPECT_EQ(wc, kWcSentinel);
        EXPECT_EQ(errno, kErrnoSentinel);
    }
}

// A huge n over a 4-byte block: at most 4 bytes are examined, and the bytes
// after a character do not change its result.
TEST(MbtowcDense, NeverExaminesMoreThanFourBytes) {
    // The bytes after the short characters are chosen to do harm if they were looked at: 0x80 and
    // 0xFF can't start a character, and 81 30 81 is a truncated four-byte form. The last case
    // fills the whole block, so a fifth byte would lie outside the allocation.
    const MbCase cases[] = {
        {bytes({0x41, 0x80, 0xFF, 0xFF}), 1, 0x41},
        {bytes({0x00, 0x81, 0x30, 0x81}), 0, 0},
        {bytes({0x81, 0x40, 0x81, 0x30}), 2, 256},
        {bytes({0xFE, 0x39, 0xFE, 0x39}), 4, 1611795},
    };
    for (const MbCase &c : cases) {
        SCOPED_TRACE(hex(c.in));
        std::unique_ptr<char[]> block(new char[4]);
        std::memcpy(block.get(), c.in.data(), 4);
        int32_t wc = kWcSentinel;
        EXPECT_EQ(__mbtowc_dense_gb18030(nullptr, &wc, block.get(), SIZE_MAX), c.ret);
        EXPECT_EQ(wc, c.wc);
    }
}

// Every prefix of every form is incomplete (never EILSEQ), read from a block of
// exactly n bytes.
TEST(MbtowcDense, EveryShortPrefixIsIncomplete) {
    for (const Bytes &full : {bytes({0x81, 0x40}), bytes({0xFE, 0xFE}),
                              bytes({0x81, 0x30, 0x81, 0x30}), bytes({0xFE, 0x39, 0xFE, 0x39})}) {
        // The loop stops before full.size(), so the complete form is left out. For 81 30 81 30 it
        // tries n 0, 1, 2 and 3, and each must give -1 with errno untouched.
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(hex(full) + " n=" + std::to_string(n));
            MbResult r = mbtowc_n(full, n);
            EXPECT_EQ(r.ret, -1);
            EXPECT_EQ(r.err, kErrnoSentinel);
        }
    }
}

// Every pair of first and second bytes with n 2, judged by the byte classes.
TEST(MbtowcDense, AllFirstTwoBytes) {
    int mismatches = 0;
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            int want_ret;
            int want_err = kErrnoSentinel;
            // The order of the branches matters. A first byte below 0x80 is complete by itself, so
            // the second byte has no say, even if it is illegal. Only after a lead byte does the
            // class of b1 choose between 2, incomplete and EILSEQ.
            if (b0 < 0x80)
                want_ret = b0 == 0 ? 0 : 1;
            else if (!is_lead(b0))
                want_ret = -1, want_err = EILSEQ;
            else if (is_trail(b1))
                want_ret = 2;
            else if (is_digit(b1))
                want_ret = -1;  // needs 4 bytes
            else
                want_ret = -1, want_err = EILSEQ;
            MbResult r = mbtowc(bytes({static_cast<int>(b0), static_cast<int>(b1)}));
            // The && raises mismatches only when the result is wrong, and only the first five
            // wrong results are printed. The loop makes 65536 calls, so a broken range would
            // otherwise flood the log; the check after the loops still reports the full count.
            if ((r.ret != want_ret || r.err != want_err) && ++mismatches <= 5)
                ADD_FAILURE() << std::hex << b0 << " " << b1 << ": got " << std::dec << r.ret << "/"
                              << r.err;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every third and fourth byte behind a few lead-digit pairs.
TEST(MbtowcDense, AllLastTwoBytesOfTheFourByteForm) {
    int mismatches = 0;
    // The lead bytes are both ends of the range plus 0x90, where the four-byte forms have no
    // Unicode value in the tables. With both ends of the digit range this makes 6 pairs and 6 *
    // 65536 calls. In each pair 126 * 10 = 1260 endings are valid, and the rest must be EILSEQ
    // because all four bytes are present.
    for (unsigned b0 : {0x81u, 0x90u, 0xFEu}) {
        for (unsigned b1 : {0x30u, 0x39u}) {
            for (unsigned b2 = 0; b2 < 256; ++b2) {
                for (unsigned b3 = 0; b3 < 256; ++b3) {
                    bool valid = is_lead(b2) && is_digit(b3);
                    MbResult r = mbtowc(bytes({static_cast<int>(b0), static_cast<int>(b1),
                                               static_cast<int>(b2), static_cast<int>(b3)}));
                    bool ok = valid ? (r.ret == 4 && r.err == kErrnoSentinel)
                                    : (r.ret == -1 && r.err == EILSEQ);
                    if (!ok && ++mismatches <= 5)
                        ADD_FAILURE() << std::hex << b0 << " " << b1 << " " << b2 << " " << b3
                                      << ": got " << std::dec << r.ret << "/" << r.err;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Wide character -> bytes

TEST(WctombDense, KnownValues) {
    struct Case {
        int32_t wc;
        Bytes out;
    };
    const Case cases[] = {
        {0, bytes({0x00})},
        {0x41, bytes({0x41})},
        {127, bytes({0x7F})},
        {256, bytes({0x81, 0x40})},
        {318, bytes({0x81, 0x7E})},
        {319, bytes({0x81, 0x80})},
        {445, bytes({0x81, 0xFE})},
        {446, bytes({0x82, 0x40})},
        {24195, bytes({0xFE, 0xFE})},
        {24196, bytes({0x81, 0x30, 0x81, 0x30})},
        {24205, bytes({0x81, 0x30, 0x81, 0x39})},
        {24206, bytes({0x81, 0x30, 0x82, 0x30})},
        {25455, bytes({0x81, 0x30, 0xFE, 0x39})},
        {25456, bytes({0x81, 0x31, 0x81, 0x30})},
        {213196, bytes({0x90, 0x30, 0x81, 0x30})},
        {1611795, bytes({0xFE, 0x39, 0xFE, 0x39})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wc);
        WcResult r = wctomb(c.wc);
        // This has to be an ASSERT, because the next line uses r.ret as an iterator offset. A
        // return of -1 would form a range that ends before it begins.
        ASSERT_EQ(r.ret, static_cast<int>(c.out.size()));
        EXPECT_EQ(hex(Bytes(r.out.begin(), r.out.begin() + r.ret)), hex(c.out));
        for (size_t i = c.out.size(); i < 4; ++i)
            EXPECT_EQ(r.out[i], 0xEE) << "wrote past its bytes";
        EXPECT_EQ(r.err, kErrnoSentinel);
    }
}

TEST(WctombDense, ValuesWithoutByteForm) {
    // The list covers negative values, the first value past the last character (1611795 + 1) and
    // the extremes of int32_t. The loop below adds 128 to 255, the hole between the one-byte range
    // and 256, where the two-byte range starts.
    std::vector<int32_t> refused = {-1,      -2,      -128,     -256,     INT32_MIN, INT32_MIN + 1,
                                    1611796, 1611797, 16777216, INT32_MAX};
    for (int32_t wc = 128; wc <= 255; ++wc) refused.push_back(wc);
    for (int32_t wc : refused) {
        SCOPED_TRACE(wc);
        WcResult r = wctomb(wc);
        EXPECT_EQ(r.ret, -1);
        EXPECT_EQ(hex(r.out), "EE EE EE EE") << "nothing is written";
        EXPECT_EQ(r.err, kErrnoSentinel) << "no failure sets errno";
    }
}

// A null destination is the shift-state query of this direction, so the value is ignored. Even
// 200, 1611796 and -1, which give -1 when there is room to write to, must return 0 here.
TEST(WctombDense, NullDestination) {
    for (int32_t wc : {0, 0x41, 200, 256, 24196, 1611796, -1}) {
        errno = kErrnoSentinel;
        EXPECT_EQ(__wctomb_dense_gb18030(nullptr, nullptr, wc), 0) << wc;
        EXPECT_EQ(errno, kErrnoSentinel);
    }
}

// ---------------------------------------------------------------------------
// Both directions, exhaustively

// Every wide character with a byte form converts to bytes and back to itself,
// and its form has the length its range says.
TEST(DenseRoundTrip, EveryWideCharacter) {
    long mismatches = 0;
    auto check = [&](int32_t wc, int want_len) {
        unsigned char mb[4];
        int len = wc_to_gb18030(mb, wc);
        int32_t back = kWcSentinel;
        // A failed write returns no usable length, and casting -1 to size_t would tell the reader
        // that it has a huge input. The marker -2 skips the read and equals none of the expected
        // results 0, 1, 2 and 4, so the mismatch is still reported.
        int ret = len > 0 ? gb18030_to_wc(&back, mb, static_cast<size_t>(len)) : -2;
        // The reader returns 0, not 1, for the null character, although that character takes one
        // byte and is stored like the others.
        int want_ret = wc == 0 ? 0 : want_len;
        if ((len != want_len || ret != want_ret || back != wc) && ++mismatches <= 5)
            ADD_FAILURE() << "wc " << wc << ": len " << len << ", back " << back << " (" << ret
                          << ")";
    };
    // The three ranges leave out 128 to 255, which have no byte form and are covered by the
    // refusal test. Together they hold 128 + 23940 + 1587600 characters.
    for (int32_t wc = 0; wc <= 127; ++wc) check(wc, 1);
    for (int32_t wc = 256; wc <= 24195; ++wc) check(wc, 2);
    for (int32_t wc = 24196; wc <= 1611795; ++wc) check(wc, 4);
    EXPECT_EQ(mismatches, 0);
}

// Every valid byte sequence, enumerated in byte order, converts to the next
// number of its range (so the numbering is gapless and ordered) and back to the
// same bytes.
TEST(DenseRoundTrip, EveryByteSequence) {
    long mismatches = 0;
    int32_t next = 0;
    // Compares one sequence with the running number next. If the reader stores nothing, wc stays
    // at the sentinel, which next never reaches, so the comparison fails. The && chain reaches
    // memcmp only when back equals len, so the bytes of a failed or shorter write are not
    // compared.
    auto check = [&](const unsigned char *mb, int len) {
        int32_t wc = kWcSentinel;
        int ret = gb18030_to_wc(&wc, mb, static_cast<size_t>(len));
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int back = wc_to_gb18030(out, wc);
        int want_ret = (len == 1 && mb[0] == 0) ? 0 : len;
        bool ok = ret == want_ret && wc == next && back == len &&
                  std::memcmp(out, mb, static_cast<size_t>(len)) == 0;
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << hex(Bytes(mb, mb + len)) << ": wc " << wc << " (want " << next
                          << "), back " << hex(Bytes(out, out + 4));
        // The number moves on after a mismatch too. One wrong sequence is then counted once and
        // does not shift what is expected of the sequences after it.
        ++next;
    };
    unsigned char mb[4];
    for (unsigned b0 = 0; b0 < 0x80; ++b0) {
        mb[0] = static_cast<unsigned char>(b0);
        check(mb, 1);
    }
    // After the 128 one-byte forms next stands at 128. It jumps to 256 because the values between
    // have no byte form. This is the only jump: the four-byte loops carry on from where the
    // two-byte loops end.
    next = 256;
    for (unsigned b0 = 0x81; b0 <= 0xFE; ++b0)
        for (unsigned b1 = 0x40; b1 <= 0xFE; ++b1) {
            if (b1 == 0x7F) continue;
            mb[0] = static_cast<unsigned char>(b0);
            mb[1] = static_cast<unsigned char>(b1);
            check(mb, 2);
        }
    // 126 lead bytes times 190 trail bytes is 23940, and 256 + 23940 = 24196. Checking here,
    // before the four-byte loops start, tells a wrong enumeration of the two-byte forms from a
    // fault further on.
    EXPECT_EQ(next, 24196);
    // The nesting order is the numbering order, with the fourth byte running fastest. Any other
    // nesting would visit the same sequences but in an order that does not match next.
    for (unsigned b0 = 0x81; b0 <= 0xFE; ++b0)
        for (unsigned b1 = 0x30; b1 <= 0x39; ++b1)
            for (unsigned b2 = 0x81; b2 <= 0xFE; ++b2)
                for (unsigned b3 = 0x30; b3 <= 0x39; ++b3) {
                    mb[0] = static_cast<unsigned char>(b0);
                    mb[1] = static_cast<unsigned char>(b1);
                    mb[2] = static_cast<unsigned char>(b2);
                    mb[3] = static_cast<unsigned char>(b3);
                    check(mb, 4);
                }
    EXPECT_EQ(next, 1611796);
    EXPECT_EQ(mismatches, 0);
}

// The mapping tables are gapless in key order: record k of the two-byte table
// is wide character 256 + k, record k of the four-byte table 24196 + k.
TEST(DenseRoundTrip, AgreesWithTheTableOrder) {
    long mismatches = 0;
    // Unpacks a table key into its bytes and returns the number of that character. For key 0x8140
    // the bytes are 81 40 and the result is 256. A key whose bytes are no character leaves the
    // sentinel, which matches no 256 + k or 24196 + k.
    auto wc_of = [](uint32_t code) {
        unsigned char mb[4];
        size_t len = inc_to_mb(code, mb);
        int32_t wc = kWcSentinel;
        gb18030_to_wc(&wc, mb, len);
        return wc;
    };
    // Equality at every k proves two things at once: the keys are sorted and no valid two-byte
    // code is missing. The four-byte table is checked the same way but covers only the start of
    // its range, since its 39420 records end at 24196 + 39419 = 63615.
    for (int32_t k = 0; k < GBK_UNICODE_TAB_LEN; ++k)
        if (wc_of(gbk_unicode_tab[k].key) != 256 + k && ++mismatches <= 5)
            ADD_FAILURE() << "two-byte record " << k;
    for (int32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k)
        if (wc_of(gbk4_unicode_tab[k].key) != 24196 + k && ++mismatches <= 5)
            ADD_FAILURE() << "four-byte record " << k;
    EXPECT_EQ(mismatches, 0);
}

// The built module exports the pair, and the locale argument is never read.
TEST(DenseExports, ModuleExportsThePair) {
    const icvtest::Module &m = icvtest::gb18030_to_ucs4be();
    // The casts must repeat the exported signatures exactly, because a looked-up symbol carries no
    // type. The ASSERTs below stop the test before a failed lookup is called through a null
    // pointer.
    auto mbtowc_fn = reinterpret_cast<int (*)(void *, int32_t *, const char *, size_t)>(
        m.symbol("__mbtowc_dense_gb18030"));
    auto wctomb_fn =
        reinterpret_cast<int (*)(void *, char *, int32_t)>(m.symbol("__wctomb_dense_gb18030"));
    ASSERT_NE(mbtowc_fn, nullptr);
    ASSERT_NE(wctomb_fn, nullptr);
    // The address 1 points to no object, so a function that read through its locale argument would
    // be expected to crash here instead of passing by luck.
    void *bogus_locale = reinterpret_cast<void *>(uintptr_t{1});
    char out[4];
    ASSERT_EQ(wctomb_fn(bogus_locale, out, 24196), 4);
    int32_t wc = 0;
    EXPECT_EQ(mbtowc_fn(bogus_locale, &wc, out, 4), 4);
    EXPECT_EQ(wc, 24196);
}

// ---------------------------------------------------------------------------
// The descriptor's wide-character slots

Bytes wc_bytes(std::initializer_list<int32_t> wcs) {
    Bytes out(4 * wcs.size());
    unsigned char *at = out.data();
    for (int32_t wc : wcs) {
        std::memcpy(at, &wc, 4);
        at += 4;
    }
    return out;
}

struct SlotRead {
    int32_t ret;
    uint32_t inc;
    int32_t err;
};

// Makes one call of the descriptor's wide-character reader on a heap block of exactly the input's
// size. The state is zeroed first because it has no initialiser, and preset_errno then stands for
// an error left over from an earlier step. inc starts at 0xDEADBEEF so that a missing store is
// visible.
SlotRead read_wchar(const Bytes &in, int32_t preset_errno = 0) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[in.size()]);
    std::memcpy(block.get(), in.data(), in.size());
    generic_iconv_state st;
    std::memset(&st, 0, sizeof st);
    st._errno = preset_errno;
    SlotRead r{0, 0xDEADBEEF, 0};
    r.ret = gb18030_desc.read_wchar(&st, block.get(), in.size(), &r.inc);
    r.err = st._errno;
    return r;
}

TEST(WcharSlots, ReadWideCharacter) {
    struct Case {
        int32_t wc;
        int32_t err;
        uint32_t inc;  // 0xDEADBEEF: nothing stored
    };
    // The reader turns a wide character into the internal code, which is the character's bytes
    // packed into one integer: 256 has the bytes 81 40 and gives 0x8140. Values in the hole 128 to
    // 255, negative ones and those from 1611796 on have no bytes and so no code.
    const Case cases[] = {
        {0, 0, 0},
        {0x41, 0, 0x41},
        {127, 0, 0x7F},
        {256, 0, 0x8140},
        {24195, 0, 0xFEFE},
        {24196, 0, 0x81308130},
        {213196, 0, 0x90308130},  // framed even though no table maps it
        {1611795, 0, 0xFE39FE39},
        {128, EILSEQ, 0xDEADBEEF},
        {200, EILSEQ, 0xDEADBEEF},
        {255, EILSEQ, 0xDEADBEEF},
        {-1, EILSEQ, 0xDEADBEEF},
        {INT32_MIN, EILSEQ, 0xDEADBEEF},
        {1611796, EILSEQ, 0xDEADBEEF},
        {INT32_MAX, EILSEQ, 0xDEADBEEF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wc);
        SlotRead r = read_wchar(wc_bytes({c.wc}));
        EXPECT_EQ(r.ret, 4) << "4 bytes taken on success and on EILSEQ";
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.inc, c.inc);
    }
}

TEST(WcharSlots, ReadTakesOneWideCharacterAndNeedsAWholeOne) {
    Bytes two = wc_bytes({256, 0x41});
    SlotRead r = read_wchar(two);
    EXPECT_EQ(r.ret, 4);
    EXPECT_EQ(r.inc, 0x8140u);
    // One to three bytes are only the start of a wide character. The reader takes none of them and
    // sets EINVAL, so the caller can offer them again with the rest attached. This differs from
    // EILSEQ, where the 4 bytes are taken.
    for (size_t n = 1; n < 4; ++n) {
        SlotRead s = read_wchar(Bytes(two.begin(), two.begin() + static_cast<long>(n)));
        EXPECT_EQ(s.ret, 0) << n;
        EXPECT_EQ(s.err, EINVAL) << n;
        EXPECT_EQ(s.inc, 0xDEADBEEF) << n;
    }
}

// A leftover E2BIG in the state must not keep the reader from storing its code. The result is the
// same as with a clear state: 4 bytes taken and 81 30 81 30 packed.
TEST(WcharSlots, ReadIgnoresAPendingError) {
    SlotRead r = read_wchar(wc_bytes({24196}), E2BIG);
    EXPECT_EQ(r.ret, 4);
    EXPECT_EQ(r.inc, 0x81308130u);
}

// One byte in front pushes the wide character to an odd address. A reader that loaded it through
// an int32_t pointer would break the alignment rule, so this pins down that it must cope with any
// address.
TEST(WcharSlots, ReadNeedsNoAlignment) {
    Bytes in = bytes({0x00});
    Bytes w = wc_bytes({24196});
    in.insert(in.end(), w.begin(), w.end());
    generic_iconv_state st;
    std::memset(&st, 0, sizeof st);
    uint32_t inc = 0;
    EXPECT_EQ(gb18030_desc.read_wchar(&st, in.data() + 1, 4, &inc), 4);
    EXPECT_EQ(inc, 0x81308130u);
}

struct SlotWrite {
    int32_t ret;
    Bytes out;  // the room, preset to 0xEE
    int32_t err;
};

// The block is exactly room bytes long, so ASan reports a write past the room, and the 0xEE fill
// shows a partial write inside it. The block is copied into w.out because it is freed on return.
SlotWrite output_wchar(uint32_t inc, size_t room) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[room]);
    std::memset(block.get(), 0xEE, room);
    generic_iconv_state st;
    std::memset(&st, 0, sizeof st);
    SlotWrite w{0, {}, 0};
    w.ret = gb18030_desc.output_wchar(&st, inc, block.get(), room);
    w.err = st._errno;
    w.out.assign(block.get(), block.get() + room);
    return w;
}

TEST(WcharSlots, OutputWideCharacter) {
    struct Case {
        uint32_t inc;
        int32_t wc;
    };
    const Case cases[] = {
        {0, 0},          {0x3F, 63},          {0x7F, 127},           {0x8140, 256},
        {0xFEFE, 24195}, {0x81308130, 24196}, {0xFE39FE39, 1611795},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inc);
        // The room is one byte larger than a wide character, so the fifth byte can show that
        // exactly 4 bytes were written.
        SlotWrite w = output_wchar(c.inc, 5);
        EXPECT_EQ(w.ret, 4);
        EXPECT_EQ(w.err, 0);
        EXPECT_EQ(hex(Bytes(w.out.begin(), w.out.begin() + 4)), hex(wc_bytes({c.wc})));
        EXPECT_EQ(w.out[4], 0xEE);
    }
}

// The room needed is that of the wide character, not of the multibyte form. 0x8140 would fit into
// 2 bytes as GB18030, but here 2 and 3 bytes of room must still give E2BIG.
TEST(WcharSlots, OutputNeedsFourBytesOfRoom) {
    for (size_t room : {0, 1, 2, 3}) {
        SlotWrite w = output_wchar(0x8140, room);
        EXPECT_EQ(w.ret, 0) << room;
        EXPECT_EQ(w.err, E2BIG) << room;
        EXPECT_EQ(w.out, Bytes(room, 0xEE)) << "nothing is written";
    }
}

// Codes whose bytes are no GB18030 character: no caller hands them over, and
// the writer refuses them as EILSEQ without writing.
TEST(WcharSlots, OutputRefusesCodesWithoutAWideCharacter) {
    // Each code breaks a different rule. 0x80 and 0xFF start no character, 0x817F has the
    // forbidden trail byte, 0x8130 is only the first half of a four-byte form and 0x813081 is
    // three bytes of one. The last sum is 0x8130813A, whose fourth byte is one past the digits.
    for (uint32_t inc : {0x80u, 0xFFu, 0x817Fu, 0x8130u, 0x813081u, 0x81308139u + 1}) {
        SCOPED_TRACE(inc);
        SlotWrite w = output_wchar(inc, 4);
        EXPECT_EQ(w.ret, 0);
        EXPECT_EQ(w.err, EILSEQ);
        EXPECT_EQ(hex(w.out), "EE EE EE EE");
    }
}

// Every wide character through both slots: read gives the code of its bytes,
// writing that code gives the wide character back.
TEST(WcharSlots, EveryWideCharacterThroughBothSlots) {
    long mismatches = 0;
    generic_iconv_state st;
    std::memset(&st, 0, sizeof st);
    // The code from the reader is compared with the packed bytes from wc_to_gb18030, so the two
    // paths check each other. Feeding it to the writer must then reproduce the four input bytes.
    auto check = [&](int32_t wc) {
        unsigned char in[4], out[4], mb[4];
        std::memcpy(in, &wc, 4);
        uint32_t inc = 0xDEADBEEF;
        int32_t r = gb18030_desc.read_wchar(&st, in, 4, &inc);
        int len = wc_to_gb18030(mb, wc);
        int32_t w = gb18030_desc.output_wchar(&st, inc, out, 4);
        bool ok = r == 4 && w == 4 && st._errno == 0 &&
                  inc == mb_to_inc(mb, static_cast<size_t>(len)) && std::memcmp(in, out, 4) == 0;
        if (!ok && ++mismatches <= 5) ADD_FAILURE() << "wc " << wc << ": inc " << std::hex << inc;
        // One state serves over 1.6 million calls. Without this reset a single failure would leave
        // its error behind and make every later character look wrong as well.
        st._errno = 0;
    };
    for (int32_t wc = 0; wc <= 127; ++wc) check(wc);
    for (int32_t wc = 256; wc <= 1611795; ++wc) check(wc);
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Streams of wide characters through the engine

struct WcharStream : icvtest::StateFixture {
    void from_wchar(uint32_t flags = 0) {
        open(&gb18030_desc, &ucs4be_desc, flags);
        st->from_wchar = 1;
    }
    void to_wchar(uint32_t flags = 0) {
        open(&ucs4be_desc, &gb18030_desc, flags);
        st->to_wchar = 1;
    }
};

// The UCS-4BE values of "IL--XX" / "NI--XX" for each byte of b.
Bytes escapes_ucs4be(const char *prefix, const Bytes &b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : b) {
        text += prefix;
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return icvtest::ucs4be_of(text);
}

TEST_F(WcharStream, WideCharactersToUcs4be) {
    from_wchar();
    // The 0 in the middle shows that the engine works by length: a null wide character is
    // converted and the stream goes on behind it.
    Bytes in = wc_bytes({0x41, 256, 24195, 0, 24196, 63615, 0x7F});
    icvtest::CallResult r = icvtest::engine_call(st, in, 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.consumed, in.size());
    EXPECT_EQ(hex(r.output), hex(icvtest::ucs4be({0x41, 0x4E02, 0xE4C5, 0, 0x80, 0xFFFF, 0x7F})));
}

TEST_F(WcharStream, SplitAtEveryByteGivesTheSameOutput) {
    from_wchar();
    Bytes in = wc_bytes({0x41, 256, 24196, 0x42});
    Bytes want = icvtest::ucs4be({0x41, 0x4E02, 0x80, 0x42});
    for (size_t k = 0; k <= in.size(); ++k) {
        SCOPED_TRACE(k);
        icvtest::CallResult a =
            icvtest::engine_call(st, Bytes(in.begin(), in.begin() + static_cast<long>(k)), 64);
        // The first call may take whole wide characters only. For k 6 it takes 4 bytes, writes
        // 0x41 and reports EINVAL for the 2 bytes left, so the second call has to start at offset
        // 4, not 6. Nothing of the cut character is kept in the state.
        size_t whole = k / 4 * 4;
        EXPECT_EQ(a.consumed, whole);
        if (k % 4) {
            EXPECT_EQ(a.result, static_cast<size_t>(-1));
            EXPECT_EQ(a.error, EINVAL);
        } else {
            EXPECT_EQ(a.result, 0u);
        }
        icvtest::CallResult b =
            icvtest::engine_call(st, Bytes(in.begin() + static_cast<long>(whole), in.end()), 64);
        EXPECT_EQ(b.result, 0u);
        Bytes out = a.output;
        out.insert(out.end(), b.output.begin(), b.output.end());
        EXPECT_EQ(hex(out), hex(want));
    }
}

TEST_F(WcharStream, WideCharacterWithoutByteFormIsIllegal) {
    from_wchar();
    Bytes in = wc_bytes({0x41, 200, 0x42});
    icvtest::CallResult r = icvtest::engine_call(st, in, 64);
    EXPECT_EQ(r.result, static_cast<size_t>(-1));
    EXPECT_EQ(r.error, EILSEQ);
    EXPECT_EQ(r.consumed, 4u) << "stops at the bad wide character";
    EXPECT_EQ(hex(r.output), hex(icvtest::ucs4be({0x41})));
}

// Illegal wide characters under the policies: one with no byte form, and a
// framed four-byte code with no Unicode value.  An escape shows the wide
// character's own four input bytes.
TEST_F(WcharStream, IllegalInputPolicies) {
    // 200 and -1 fail in the reader because they have no byte form. 213196 passes the reader as
    // 0x90308130 and fails only when no table maps it. All three must look the same from outside.
    for (int32_t bad : {200, 213196, -1}) {
        Bytes bad_bytes = wc_bytes({bad});
        Bytes in = wc_bytes({0x41, bad, 0x42});
        struct Expect {
            uint32_t flags;
            Bytes middle;
        };
        const Expect expects[] = {
            {FLAG_ILLEGAL_DISCARD, {}},
            {FLAG_ILLEGAL_REPLACE, icvtest::ucs4be({0x3F})},
            {FLAG_ILLEGAL_HEX, escapes_ucs4be("IL--", bad_bytes)},
        };
        for (const Expect &e : expects) {
            SCOPED_TRACE(std::to_string(bad) + " flags " + std::to_string(e.flags));
            from_wchar(e.flags);
            icvtest::CallResult r = icvtest::engine_call(st, in, 256);
            // Illegal characters handled by a policy do not count in the result, which stays 0.
            // Non-identical conversions, in the tests below, are counted.
            EXPECT_EQ(r.result, 0u);
            EXPECT_EQ(r.consumed, in.size());
            Bytes want = icvtest::ucs4be({0x41});
            want.insert(want.end(), e.middle.begin(), e.middle.end());
            Bytes tail = icvtest::ucs4be({0x42});
            want.insert(want.end(), tail.begin(), tail.end());
            EXPECT_EQ(hex(r.output), hex(want));
        }
    }
}

TEST_F(WcharStream, Ucs4beToWideCharacters) {
    to_wchar();
    // U+FFFD stands in for the top of the table because the UCS-4 reader refuses U+FFFE and
    // U+FFFF. The expression for U+3000 follows the two-byte rule: lead 0xA1 is 32 past 0x81,
    // trail 0xA1 is 0x61 past 0x40, less 1 for the skipped 0x7F, which makes 6432.
    Bytes in = icvtest::ucs4be({0x41, 0x4E02, 0xE4C5, 0, 0x80, 0xFFFD, 0x3000});
    icvtest::CallResult r = icvtest::engine_call(st, in, 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.consumed, in.size());
    // U+FFFD is 0x84 0x31 0xA4 0x37, U+3000 is 0xA1 0xA1.
    EXPECT_EQ(hex(r.output),
              hex(wc_bytes({0x41, 256, 24195, 0, 24196, 63613, 256 + 32 * 190 + 0x61 - 1})));
}

// A value that GB18030 lacks here is non-identical: the replacement "?" is
// written as its wide character and counted.
TEST_F(WcharStream, NonIdenticalToWideCharacters) {
    to_wchar();
    Bytes in = icvtest::ucs4be({0x41, 0x10000, 0x42});
    icvtest::CallResult r = icvtest::engine_call(st, in, 64);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.consumed, in.size());
    EXPECT_EQ(hex(r.output), hex(wc_bytes({0x41, 0x3F, 0x42})));
}

TEST_F(WcharStream, NonIdenticalEscapeToWideCharacters) {
    to_wchar(FLAG_NON_ID_HEX);
    Bytes in = icvtest::ucs4be({0x10000});
    icvtest::CallResult r = icvtest::engine_call(st, in, 256);
    EXPECT_EQ(r.result, 1u);
    std::vector<int32_t> want;
    // The escape spells the four UCS-4BE bytes 00 01 00 00 of U+10000, one prefix for each. The 24
    // wide characters written still count as one non-identical conversion.
    for (const char *e : {"NI--00", "NI--01", "NI--00", "NI--00"})
        for (const char *p = e; *p; ++p) want.push_back(*p);
    Bytes want_bytes;
    for (int32_t wc : want) {
        Bytes one = wc_bytes({wc});
        want_bytes.insert(want_bytes.end(), one.begin(), one.end());
    }
    EXPECT_EQ(hex(r.output), hex(want_bytes));
}

// Seven bytes of room hold one wide character and three spare bytes. The second character is not
// split: the call stops with E2BIG, and consumed stays at 4, the input that was really converted.
// The second call offers the remaining character with 3 bytes of room and must take and write
// nothing, so the input can be offered again.
TEST_F(WcharStream, WideOutputIsWholeOrNothing) {
    to_wchar();
    Bytes in = icvtest::ucs4be({0x41, 0x4E02});
    icvtest::CallResult r = icvtest::engine_call(st, in, 7);
    EXPECT_EQ(r.result, static_cast<size_t>(-1));
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(hex(r.output), hex(wc_bytes({0x41})));

    icvtest::CallResult none = icvtest::engine_call(st, Bytes(in.begin() + 4, in.end()), 3);
    EXPECT_EQ(none.error, E2BIG);
    EXPECT_EQ(none.consumed, 0u);
    EXPECT_TRUE(none.output.empty());
}

// Every wide character that has a Unicode value: to UCS-4BE and back to the
// same wide-character stream, in one call each way.  U+FEFF, U+FFFE and U+FFFF
// are left out: the UCS-4 reader skips or refuses them.
TEST_F(WcharStream, EveryMappedWideCharacterRoundTrips) {
    auto readable = [](uint32_t u) { return u != 0xFEFF && u != 0xFFFE && u != 0xFFFF; };
    std::vector<int32_t> wcs;
    for (int32_t wc = 0; wc <= 127; ++wc) wcs.push_back(wc);
    for (int32_t k = 0; k < GBK_UNICODE_TAB_LEN; ++k)
        if (readable(gbk_unicode_tab[k].value)) wcs.push_back(256 + k);
    for (int32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k)
        if (readable(gbk4_unicode_tab[k].value)) wcs.push_back(24196 + k);
    // The sum is 63485. It guards the test itself: if the filter dropped more than the three named
    // values, the round trip would pass on less data than intended.
    EXPECT_EQ(wcs.size(), 128u + 23940u + 39420u - 3u);
    Bytes in(wcs.size() * 4);
    std::memcpy(in.data(), wcs.data(), in.size());

    from_wchar();
    // Each character is 4 bytes on both sides, so the input's size is exactly the room needed in
    // either direction. The ASSERTs after each call keep a partial result from being fed into the
    // next step.
    icvtest::CallResult to_ucs4 = icvtest::engine_call(st, in, in.size());
    ASSERT_EQ(to_ucs4.result, 0u);
    ASSERT_EQ(to_ucs4.consumed, in.size());

    to_wchar();
    icvtest::CallResult back = icvtest::engine_call(st, to_ucs4.output, in.size());
    ASSERT_EQ(back.result, 0u);
    ASSERT_EQ(back.consumed, to_ucs4.output.size());
    EXPECT_TRUE(back.output == in) << "the round trip changed the stream";
}

}  // namespace
