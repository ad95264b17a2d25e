// SPDX-License-Identifier: MIT
// The engine's staging, policies and escapes with characters of four bytes on
// either side, through the slots of GB18030-2022 bound to UCS-4BE and to the
// 2000 edition: supplementary characters, four-byte codes without a value,
// values beyond Unicode, conversions between the editions, and the dense
// wide-character form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "modules/GB18030%UCS-4BE/zh_CN.GB18030.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;
using icvtest::bytes;
using icvtest::bytes_of;
using icvtest::cat;
using icvtest::hex;
using icvtest::kFail;
using icvtest::ucs4be;
using icvtest::ucs4be_of;

// Cases compare and pass these descriptors by address, and the wide-character test below picks its
// expected outcome by comparing against kGb2022.
const encoding_desc *const kGb2022 = &gb18030_2022_desc;
const encoding_desc *const kGb2000 = &gb18030_desc;
const encoding_desc *const kUcs4 = &ucs4be_desc;

// Short names keep the case tables readable. With none of these flags an illegal character stops
// the call with EILSEQ, while a non-identical one becomes a question mark and is counted in the
// result.
constexpr uint32_t DISCARD = FLAG_ILLEGAL_DISCARD, REPLACE = FLAG_ILLEGAL_REPLACE,
                   HEX = FLAG_ILLEGAL_HEX, NI_DISCARD = FLAG_NON_ID_DISCARD,
                   NI_HEX = FLAG_NON_ID_HEX, RESTORE = FLAG_RESTORE_ILLEGAL_HEX;

// Four-byte codes count linearly from 81 30 81 30, with steps of 12600, 1260, 10 and 1 per byte.
// This one has index 20 * 12600 + 2 * 1260 + 1 * 10 + 6 = 254536; the supplementary range starts
// at index 189000, so the offset is 65536 and the value 0x10000 + 0x10000 = U+20000.
const Bytes kU20000 = bytes({0x95, 0x32, 0x82, 0x36});
// Index 1237575, offset 1048575 (0xFFFFF) into the supplementary range: the last code that has a
// value. Adding one to its final byte gives the next constant.
const Bytes kU10FFFF = bytes({0xE3, 0x32, 0x9A, 0x35});
const Bytes kPastUnicode = bytes({0xE3, 0x32, 0x9A, 0x36});  // well formed, no value
// Index 3 * 12600 + 1260 + 36 * 10 = 39420, the first one after the four-byte codes of the basic
// plane, which end at 84 31 A4 39.
const Bytes kBetweenRanges = bytes({0x84, 0x31, 0xA5, 0x30});

// One engine call and all that it must report. The initialisers are positional, so a field added
// or moved here shifts every table below.
struct Case {
    const char *note;
    const encoding_desc *from, *to;
    uint32_t flags;
    Bytes in;
    // Output bytes offered; many cases give exactly what is needed, or one byte less, to pin the
    // boundary.
    size_t room;
    size_t result;  // kFail, or the count of non-identical characters
    int error;      // errno when the call fails
    size_t consumed;
    Bytes out;
};

// Each case gets a state of its own, so nothing held or set by one case reaches the next. The
// checks are non-fatal: a failing case reports each field that differs and the table runs on.
void run(const Case &c) {
    SCOPED_TRACE(c.note);
    generic_iconv_state *st = icvtest::open_state(c.from, c.to, c.flags);
    icvtest::CallResult r = icvtest::engine_call(st, c.in, c.room);
    icvtest::close_state(st);
    EXPECT_EQ(r.result, c.result);
    // errno is compared only after a failure, so the error column of a successful case is just a
    // placeholder.
    if (c.result == kFail) {
        EXPECT_EQ(r.error, c.error);
    }
    // Progress is checked after failures too: with room for 7 bytes, 41 followed by a
    // supplementary character must leave 1 byte consumed and 4 written.
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(hex(r.output), hex(c.out));
}

TEST(Gb2022Engine, FourByteSourceCharacters) {
    // A UCS-4 character takes 4 bytes. An escape is six characters for one source byte, so a
    // rejected four-byte code needs 4 * 6 * 4 = 96 bytes of output, and 95 must write none of
    // them.
    const Case cases[] = {
        {"a supplementary character", kGb2022, kUcs4, 0, kU20000, 4, 0, 0, 4, ucs4be({0x20000})},
        {"the last one", kGb2022, kUcs4, 0, kU10FFFF, 4, 0, 0, 4, ucs4be({0x10FFFF})},
        {"room for three bytes: nothing written",
         kGb2022,
         kUcs4,
         0,
         kU20000,
         3,
         kFail,
         E2BIG,
         0,
         {}},
        {"room for the character before it only", kGb2022, kUcs4, 0, cat({bytes({0x41}), kU20000}),
         7, kFail, E2BIG, 1, ucs4be({0x41})},
        {"the input ends inside it", kGb2022, kUcs4, 0, bytes({0x41, 0x95, 0x32, 0x82}), 64, kFail,
         EINVAL, 1, ucs4be({0x41})},
        {"a changed two-byte code", kGb2022, kUcs4, 0, bytes({0xA6, 0xD9}), 4, 0, 0, 2,
         ucs4be({0xFE10})},
        {"the old four-byte code of its character", kGb2022, kUcs4, 0,
         bytes({0x84, 0x31, 0x82, 0x36}), 4, 0, 0, 4, ucs4be({0xE78D})},
        {"past U+10FFFF, no policy: stop in front", kGb2022, kUcs4, 0,
         cat({bytes({0x41}), kPastUnicode}), 64, kFail, EILSEQ, 1, ucs4be({0x41})},
        {"past U+10FFFF, discarded", kGb2022, kUcs4, DISCARD, cat({kPastUnicode, bytes({0x41})}),
         64, 0, 0, 5, ucs4be({0x41})},
        {"past U+10FFFF, replaced once", kGb2022, kUcs4, REPLACE, kPastUnicode, 64, 0, 0, 4,
         ucs4be({0x3F})},
        {"past U+10FFFF, four escapes", kGb2022, kUcs4, HEX, kPastUnicode, 96, 0, 0, 4,
         ucs4be_of("IL--E3IL--32IL--9AIL--36")},
        {"the escapes are written all or none",
         kGb2022,
         kUcs4,
         HEX,
         kPastUnicode,
         95,
         kFail,
         E2BIG,
         0,
         {}},
        {"between the ranges, four escapes", kGb2022, kUcs4, HEX, kBetweenRanges, 96, 0, 0, 4,
         ucs4be_of("IL--84IL--31IL--A5IL--30")},
    };
    for (const Case &c : cases) run(c);
}

TEST(Gb2022Engine, FourByteTargetCharacters) {
    // As a non-identical character it adds 1 to the result even when discarded, whereas the
    // illegal surrogate adds 0.
    const Bytes beyond = ucs4be({0x110000});  // the UCS-4 reader takes it; no GB18030 form
    // Escapes show the UCS-4 source bytes and cost one output byte per character here, so four of
    // them need 24 bytes and 23 is one short. In the restoring case 24 characters make 96 input
    // bytes, which collapse into a single four-byte code.
    const Case cases[] = {
        {"a supplementary character", kUcs4, kGb2022, 0, ucs4be({0x20000}), 4, 0, 0, 4, kU20000},
        {"the last one", kUcs4, kGb2022, 0, ucs4be({0x10FFFF}), 4, 0, 0, 4, kU10FFFF},
        {"room for three bytes: nothing written",
         kUcs4,
         kGb2022,
         0,
         ucs4be({0x20000}),
         3,
         kFail,
         E2BIG,
         0,
         {}},
        {"room for the character before it only", kUcs4, kGb2022, 0, ucs4be({0x4E02, 0x20000}), 5,
         kFail, E2BIG, 4, bytes({0x81, 0x40})},
        {"a value that moved to a two-byte code", kUcs4, kGb2022, 0, ucs4be({0xFE10}), 2, 0, 0, 4,
         bytes({0xA6, 0xD9})},
        {"the private-use value its code gave up", kUcs4, kGb2022, 0, ucs4be({0xE78D}), 4, 0, 0, 4,
         bytes({0x84, 0x31, 0x82, 0x36})},
        {"a private-use value that stays", kUcs4, kGb2022, 0, ucs4be({0xE816}), 2, 0, 0, 4,
         bytes({0xFE, 0x51})},
        {"beyond Unicode: the replacement", kUcs4, kGb2022, 0, beyond, 64, 1, 0, 4, bytes_of("?")},
        {"beyond Unicode: four escapes", kUcs4, kGb2022, NI_HEX, beyond, 64, 1, 0, 4,
         bytes_of("NI--00NI--11NI--00NI--00")},
        {"the escapes are written all or none",
         kUcs4,
         kGb2022,
         NI_HEX,
         beyond,
         23,
         kFail,
         E2BIG,
         0,
         {}},
        {"beyond Unicode: discarded", kUcs4, kGb2022, NI_DISCARD, cat({beyond, ucs4be({0x41})}), 64,
         1, 0, 8, bytes_of("A")},
        {"a surrogate is illegal: four escapes", kUcs4, kGb2022, HEX, ucs4be({0xD800}), 64, 0, 0, 4,
         bytes_of("IL--00IL--00IL--D8IL--00")},
        {"escapes restored into a four-byte character", kUcs4, kGb2022, RESTORE,
         ucs4be_of("IL--95IL--32IL--82IL--36"), 64, 0, 0, 96, kU20000},
    };
    for (const Case &c : cases) run(c);
}

// From one edition to the other, both sides four bytes wide where it matters.
TEST(Gb2022Engine, BetweenTheEditions) {
    // The direction decides the kind of failure: the 2022 source gives U+20000 a value that the
    // 2000 target lacks, hence NI escapes and a count of 1; the 2000 source has no value at all,
    // hence IL escapes and a count of 0.
    const Case cases[] = {
        {"U+20000 has no 2000 form", kGb2022, kGb2000, 0, kU20000, 64, 1, 0, 4, bytes_of("?")},
        {"its escapes show the four source bytes", kGb2022, kGb2000, NI_HEX, kU20000, 64, 1, 0, 4,
         bytes_of("NI--95NI--32NI--82NI--36")},
        {"and are written all or none", kGb2022, kGb2000, NI_HEX, kU20000, 23, kFail, E2BIG, 0, {}},
        {"the 2000 edition has no value for it", kGb2000, kGb2022, HEX, kU20000, 64, 0, 0, 4,
         bytes_of("IL--95IL--32IL--82IL--36")},
        {"codes that trade values", kGb2022, kGb2000, 0,
         bytes({0xA6, 0xD9, 0x84, 0x31, 0x82, 0x36, 0xA8, 0xBC, 0x81, 0x35, 0xF4, 0x37}), 64, 0, 0,
         12, bytes({0x84, 0x31, 0x82, 0x36, 0xA6, 0xD9, 0x81, 0x35, 0xF4, 0x37, 0xA8, 0xBC})},
        {"and back", kGb2000, kGb2022, 0,
         bytes({0x84, 0x31, 0x82, 0x36, 0xA6, 0xD9, 0x81, 0x35, 0xF4, 0x37, 0xA8, 0xBC}), 64, 0, 0,
         12, bytes({0xA6, 0xD9, 0x84, 0x31, 0x82, 0x36, 0xA8, 0xBC, 0x81, 0x35, 0xF4, 0x37})},
        {"codes both editions map alike", kGb2022, kGb2000, 0,
         bytes({0x41, 0xB0, 0xA1, 0xFE, 0x51, 0x84, 0x31, 0xA4, 0x39}), 64, 0, 0, 9,
         bytes({0x41, 0xB0, 0xA1, 0xFE, 0x51, 0x84, 0x31, 0xA4, 0x39})},
    };
    for (const Case &c : cases) run(c);
}

// The dense wide characters number the byte forms, so the wide form of
// GB18030-2022 reaches the supplementary planes through the same slots.
TEST(Gb2022Engine, DenseWideCharactersOfSupplementaryCodes) {
    // Fatal on failure, because both directions below depend on wc; the return value is the number
    // of bytes taken.
    int32_t wc = 0;
    ASSERT_EQ(gb18030_to_wc(&wc, kU20000.data(), kU20000.size()), 4);
    // The wide side is the integer's own memory, in host byte order, unlike the big-endian UCS-4
    // side.
    Bytes wide(sizeof wc);
    std::memcpy(wide.data(), &wc, sizeof wc);

    for (const encoding_desc *from : {kGb2022, kGb2000}) {
        SCOPED_TRACE(from == kGb2022 ? "GB18030-2022" : "GB18030");
        generic_iconv_state *st = icvtest::open_state(from, kUcs4);
        // Set between opening and the first call, so that the whole input is read as wide
        // characters.
        st->from_wchar = 1;
        icvtest::CallResult r = icvtest::engine_call(st, wide, 16);
        icvtest::close_state(st);
        if (from == kGb2022) {
            EXPECT_EQ(r.result, 0u);
            EXPECT_EQ(hex(r.output), hex(ucs4be({0x20000})));
        } else {
            // The same wide character stands for the bytes 95 32 82 36, which have no value in the
            // 2000 edition, and no policy flag is set.
            EXPECT_EQ(r.result, kFail);
            EXPECT_EQ(r.error, EILSEQ);
        }
    }

    // The way back: four bytes of room are exactly one wide character, which must equal the one
    // built above.
    generic_iconv_state *st = icvtest::open_state(kUcs4, kGb2022);
    st->to_wchar = 1;
    icvtest::CallResult r = icvtest::engine_call(st, ucs4be({0x20000}), 4);
    icvtest::close_state(st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(hex(r.output), hex(wide));
}

}  // namespace
