// SPDX-License-Identifier: MIT
// The GB18030 mapping tables and their lookups: shape, content facts of the
// 2000 edition, the four-byte rule, the inverse, and whole-range conversions
// through the built modules checked against two independent oracles (Python's
// gb18030 codec and the C library's iconv).
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/gb18030_tables.h"
#include "support/python_oracle.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;

// Larger than any code point and not a well-formed GB18030 code (0xFF is no lead byte), so it can
// stand for "no value" in both directions without hiding a real one.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The three sizes depend on each other. Two-byte codes are 126 leads times 190 trails, 23940.
// Four-byte codes up to 0x8431A439 number 3 * 12600 + 1 * 1260 + 35 * 10 + 9 + 1 = 39420. Their
// sum, 63360, is also the BMP from U+0080 without its 2048 surrogates: 65536 - 128 - 2048.
static_assert(sizeof gbk_unicode_tab == 23940 * sizeof(mapping_record));
static_assert(sizeof gbk4_unicode_tab == 39420 * sizeof(mapping_record));
static_assert(sizeof unicode_gbk_tab == 63360 * sizeof(mapping_record));
static_assert(sizeof(mapping_record) == 8);

// A table with the keys expected at its two ends, both inclusive, so that one loop can check order
// and search on each table.
struct Table {
    const char *name;
    const mapping_record *tab;
    int32_t len;
    uint32_t first_key;
    uint32_t last_key;
};

// No table holds ASCII: the inverse table begins at U+0080, and the forward tables hold only
// multi-byte codes.
const Table kTables[] = {
    {"gbk_unicode_tab", gbk_unicode_tab, GBK_UNICODE_TAB_LEN, 0x8140, 0xFEFE},
    {"gbk4_unicode_tab", gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, 0x81308130, 0x8431A439},
    {"unicode_gbk_tab", unicode_gbk_tab, UNICODE_GBK_TAB_LEN, 0x0080, 0xFFFF},
};

// Values are compared as these strings so that a failed expectation prints hex instead of decimal.
// %04X is a minimum width: two-byte codes show four digits, four-byte codes eight, which with the
// prefix still fit the buffer.
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}

std::string cp(uint32_t u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
    return buf;
}

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Every two-byte code in table order: lead 0x81-0xFE, trail 0x40-0x7E, 0x80-0xFE.
std::vector<uint32_t> two_byte_codes() {
    std::vector<uint32_t> codes;
    // 191 trail positions less 0x7F leave 190 for each of the 126 leads. Looping over the lead
    // outside and the trail inside gives ascending numeric order, which lets a test compare the
    // result with a table index by index.
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) codes.push_back(lead << 8 | trail);
    return codes;
}

// Every four-byte code from 0x81308130 up to and including `last`, ascending.
std::vector<uint32_t> four_byte_codes(uint32_t last) {
    std::vector<uint32_t> codes;
    // The bytes run like the digits of a mixed-radix number, b4 fastest: 0x81308139 is followed by
    // 0x81308230. A full step of b3 is worth 10 codes, of b2 1260 and of b1 12600.
    for (uint32_t b1 = 0x81; b1 <= 0xFE; ++b1)
        for (uint32_t b2 = 0x30; b2 <= 0x39; ++b2)
            for (uint32_t b3 = 0x81; b3 <= 0xFE; ++b3)
                for (uint32_t b4 = 0x30; b4 <= 0x39; ++b4) {
                    uint32_t code = b1 << 24 | b2 << 16 | b3 << 8 | b4;
                    // Returning at the first larger code is right only because the loops produce
                    // codes in ascending order.
                    if (code > last) return codes;
                    codes.push_back(code);
                }
    return codes;
}

// GB18030 code -> code point through the descriptor function, or kNone.
uint32_t to_ucs4(uint32_t inc) {
    uint32_t u = kNone;
    size_t len = 0;
    // Any result but 4 counts as "no mapping". The length check below has to be an EXPECT, since a
    // fatal ASSERT can't be used in a function that returns a value.
    if (gb18030_inc_to_ucs4(&u, &len, inc) != 4) return kNone;
    EXPECT_EQ(len, 4u);
    return u;
}

// Code point -> GB18030 code through the descriptor function, or kNone.
uint32_t to_gb18030(uint32_t u) {
    uint32_t inc = kNone;
    // The source is passed as the address of the code point in host byte order, with its size of 4
    // bytes; this is not the big-endian form that append_ucs4be builds for the modules.
    if (ucs4_to_gb18030_inc(&inc, &u, 4) != 4) return kNone;
    return inc;
}

// Turns the integer form of a code into the byte sequence fed to a converter. The buffer has room
// for the longest form, four bytes, and inc_to_mb reports how many it used.
Bytes code_bytes(uint32_t code) {
    unsigned char mb[4];
    size_t len = inc_to_mb(code, mb);
    return Bytes(mb, mb + len);
}

// Writes the high byte first whatever the host's byte order: U+4E02 becomes 00 00 4E 02.
void append_ucs4be(Bytes &out, uint32_t u) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

// Rows that pin the content to the 2000 edition.
struct Row {
    uint32_t code;
    // May be kNone in rows built from the Python dump, where the codec has no value for the code.
    uint32_t u;
};
// Used twice: against the project's lookups, and against the Python oracle to prove that it
// follows the same edition. The first and last code of each forward table are among the rows.
const Row kTellingRows[] = {
    {0x8140, 0x4E02},     {0xA1A1, 0x3000},     {0xA1A4, 0x00B7},     {0xA1AA, 0x2014},
    {0xA1E8, 0x00A4},     {0xA2E3, 0x20AC},     {0xA3A0, 0xE5E5},     {0xA6D9, 0xE78D},
    {0xA8BC, 0xE7C7},     {0xA8BF, 0x01F9},     {0xB0A1, 0x554A},     {0xFE50, 0x2E81},
    {0xFE51, 0xE816},     {0xFEFE, 0xE4C5},     {0x81308130, 0x0080}, {0x81308436, 0x00A5},
    {0x8135F437, 0x1E3F}, {0x82358F33, 0x9FA6}, {0x8336C739, 0xE76C}, {0x8336D030, 0xE865},
    {0x84308130, 0xF8FF}, {0x8431A437, 0xFFFD}, {0x8431A439, 0xFFFF},
};

TEST(Gb18030Tables, KeysAreStrictlyAscendingFromFirstToLast) {
    for (const Table &t : kTables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.tab[0].key, t.first_key);
        EXPECT_EQ(t.tab[t.len - 1].key, t.last_key);
        // Strict order also rules out duplicate keys. ASSERT stops at the first bad pair rather
        // than reporting a misplaced block record by record.
        for (int32_t i = 1; i < t.len; ++i)
            ASSERT_LT(t.tab[i - 1].key, t.tab[i].key) << "at index " << i;
    }
}

TEST(Gb18030Tables, ForwardTablesHoldEveryCodeWithoutGaps) {
    std::vector<uint32_t> two = two_byte_codes();
    // The length must match before the loop runs, because the loop indexes the table by positions
    // of the generated list.
    ASSERT_EQ(two.size(), size_t{GBK_UNICODE_TAB_LEN});
    for (size_t i = 0; i < two.size(); ++i) ASSERT_EQ(gbk_unicode_tab[i].key, two[i]) << i;
    std::vector<uint32_t> four = four_byte_codes(0x8431A439);
    ASSERT_EQ(four.size(), size_t{GBK4_UNICODE_TAB_LEN});
    for (size_t i = 0; i < four.size(); ++i) ASSERT_EQ(gbk4_unicode_tab[i].key, four[i]) << i;
}

TEST(Gb18030Tables, TellingRowsMapBothWays) {
    for (const Row &row : kTellingRows) {
        EXPECT_EQ(hex(to_ucs4(row.code)), hex(row.u)) << "code " << hex(row.code);
        EXPECT_EQ(hex(to_gb18030(row.u)), hex(row.code)) << cp(row.u);
    }
}

TEST(Gb18030Tables, TwoByteContentCounts) {
    struct Range {
        uint32_t lo, hi;
        int expected;
    };
    // Counted over values, not keys. U+4E00-U+9FA5 spans exactly 20902 code points, so that block
    // is wholly covered by two-byte codes. The 2068 private-use values and the 4332 counted in the
    // four-byte table together fill all 6400 places of U+E000-U+F8FF.
    const Range ranges[] = {
        {0x4E00, 0x9FA5, 20902},  // all URO ideographs
        {0x3400, 0x4DBF, 52},     // extension A
        {0xF900, 0xFAFF, 21},     // compatibility ideographs
        {0xE000, 0xF8FF, 2068},   // private use
    };
    for (const Range &r : ranges) {
        int n = 0;
        for (const mapping_record &rec : gbk_unicode_tab)
            n += rec.value >= r.lo && rec.value <= r.hi;
        EXPECT_EQ(n, r.expected) << hex(r.lo) << "-" << hex(r.hi);
    }
}

TEST(Gb18030Tables, UserDefinedAreasMapLinearly) {
    struct Area {
        uint32_t first_lead, last_lead, first_trail, last_trail, first_u;
        int size;
    };
    // The areas join up in the private use zone: 6 * 94 = 564 codes from U+E000 end just before
    // U+E234, 7 * 94 = 658 more end just before U+E4C6, and 7 * 96 = 672 reach U+E765. The third
    // area has 97 trail positions, one of them the excluded 0x7F.
    const Area areas[] = {
        {0xAA, 0xAF, 0xA1, 0xFE, 0xE000, 564},
        {0xF8, 0xFE, 0xA1, 0xFE, 0xE234, 658},
        {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6, 672},
    };
    for (const Area &a : areas) {
        uint32_t u = a.first_u;
        for (uint32_t lead = a.first_lead; lead <= a.last_lead; ++lead)
            for (uint32_t trail = a.first_trail; trail <= a.last_trail; ++trail)
                if (trail != 0x7F) {
                    // The code point advances only for valid trails, so 0x7F uses none up: 0xA17E
                    // is U+E504 and 0xA180 is U+E505.
                    EXPECT_EQ(hex(to_ucs4(lead << 8 | trail)), hex(u)) << hex(lead << 8 | trail);
                    ++u;
                }
        // Guards the row itself: a wrong bound in the area list would otherwise just test fewer or
        // more codes.
        EXPECT_EQ(u - a.first_u, static_cast<uint32_t>(a.size));
    }
}

// The rule recomputed by walking the code points with a cursor while walking
// the four-byte codes in byte order.
TEST(Gb18030Tables, FourByteTableFollowsTheRule) {
    std::vector<bool> two_byte_value(0x10000, false);
    for (const mapping_record &r : gbk_unicode_tab) two_byte_value[r.value] = true;
    // One below the first candidate, because next_free steps before it tests. The first code
    // 0x81308130 thus gets U+0080. U+00A4 is skipped since 0xA1E8 already holds it, so 0x81308435
    // is U+00A3 and 0x81308436 is U+00A5.
    uint32_t u = 0x7F;
    auto next_free = [&] {
        // The bound is tested first, which keeps the vector index in range and makes the cursor
        // stop at 0x10000 once the BMP is used up.
        do ++u;
        while (u < 0x10000 && (is_surrogate(u) || two_byte_value[u]));
        return u;
    };
    std::vector<uint32_t> codes = four_byte_codes(0x8431A439);
    for (size_t i = 0; i < codes.size(); ++i) {
        // next_free moves the cursor, so it must be called exactly once per code; the macro
        // evaluates its arguments once.
        ASSERT_EQ(hex(gbk4_unicode_tab[i].value), hex(next_free())) << "code " << hex(codes[i]);
    }
    EXPECT_EQ(next_free(), 0x10000u) << "code points left over for no four-byte code";

    // Its shape: 206 runs of consecutive code points, the longest from U+9FA6.
    int runs = 1;
    size_t run_start = 0, longest_start = 0, longest = 0;
    // Runs one step past the end on purpose: at i == codes.size() the final run is measured,
    // though not counted again.
    for (size_t i = 1; i <= codes.size(); ++i) {
        if (i < codes.size() && gbk4_unicode_tab[i].value == gbk4_unicode_tab[i - 1].value + 1)
            continue;
        // A run covers the indexes from run_start up to but not including i. The strict comparison
        // keeps the earliest of equally long runs.
        if (i - run_start > longest) {
            longest = i - run_start;
            longest_start = run_start;
        }
        if (i < codes.size()) ++runs;
        run_start = i;
    }
    EXPECT_EQ(runs, 206);
    // From U+9FA6 to U+D7FF, the last code point before the surrogates: 0xD800 - 0x9FA6 = 14426.
    EXPECT_EQ(longest, 14426u);
    EXPECT_EQ(hex(gbk4_unicode_tab[longest_start].key), "0x82358F33");

    int private_use = 0;
    for (const mapping_record &r : gbk4_unicode_tab)
        private_use += r.value >= 0xE000 && r.value <= 0xF8FF;
    EXPECT_EQ(private_use, 4332);
    int32_t from = mapping_search(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, 0x8336D030);
    int32_t to = mapping_search(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, 0x84308130);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // Both ends are 4250 records apart and 4250 code points apart. As the values rise from record
    // to record, equal distances leave no room for a gap between them.
    EXPECT_EQ(to - from, 0xF8FF - 0xE865) << "U+E865-U+F8FF is one stretch";
}

TEST(Gb18030Tables, InverseIsExactlyBothForwardTables) {
    // An entry still at kNone has not been claimed by any code, so finding another value there
    // means two codes share one code point.
    std::vector<uint32_t> code_of(0x10000, kNone);
    for (const mapping_record *tab : {gbk_unicode_tab, gbk4_unicode_tab}) {
        int32_t len = tab == gbk_unicode_tab ? GBK_UNICODE_TAB_LEN : GBK4_UNICODE_TAB_LEN;
        for (int32_t i = 0; i < len; ++i) {
            uint32_t u = tab[i].value;
            // Must come before code_of is indexed, as it also keeps u within the vector.
            ASSERT_TRUE(u >= 0x80 && u <= 0xFFFF && !is_surrogate(u)) << hex(tab[i].key);
            ASSERT_EQ(code_of[u], kNone)
                << cp(u) << " is the value of " << hex(code_of[u]) << " and " << hex(tab[i].key);
            code_of[u] = tab[i].key;
        }
    }
    // Counts records, not code points: surrogates are passed over without advancing it, so the
    // record for U+D7FF at index 55167 is followed directly by the one for U+E000.
    int32_t i = 0;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (is_surrogate(u)) continue;
        ASSERT_LT(i, UNICODE_GBK_TAB_LEN);
        ASSERT_EQ(hex(unicode_gbk_tab[i].key), hex(u));
        // A code point that neither forward table reaches would show up here as 0xFFFFFFFF, so
        // this also proves that the two tables together leave nothing uncovered.
        ASSERT_EQ(hex(unicode_gbk_tab[i].value), hex(code_of[u])) << cp(u);
        ++i;
    }
    EXPECT_EQ(i, UNICODE_GBK_TAB_LEN);
}

// Goes through the lookup functions instead of comparing arrays, so it also covers the choice
// between the two forward tables.
TEST(Gb18030Tables, EveryRecordRoundTrips) {
    for (const mapping_record *tab : {gbk_unicode_tab, gbk4_unicode_tab}) {
        int32_t len = tab == gbk_unicode_tab ? GBK_UNICODE_TAB_LEN : GBK4_UNICODE_TAB_LEN;
        for (int32_t i = 0; i < len; ++i) {
            uint32_t u = to_ucs4(tab[i].key);
            ASSERT_EQ(hex(u), hex(tab[i].value));
            ASSERT_EQ(hex(to_gb18030(u)), hex(tab[i].key));
        }
    }
    // Starts from the code points this time, and from zero, which brings in the ASCII range that
    // has no table records.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (is_surrogate(u)) continue;
        uint32_t code = to_gb18030(u);
        ASSERT_NE(code, kNone) << cp(u);
        ASSERT_EQ(hex(to_ucs4(code)), hex(u)) << "via " << hex(code);
    }
}

TEST(Gb18030Tables, SearchFindsTheEndsAndMissesOutside) {
    for (const Table &t : kTables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(mapping_search(t.tab, t.len, t.first_key), 0);
        EXPECT_EQ(mapping_search(t.tab, t.len, t.last_key), t.len - 1);
        // A miss is -1, just outside the first and last keys as well as at the extremes of the key
        // type.
        EXPECT_EQ(mapping_search(t.tab, t.len, t.first_key - 1), -1);
        EXPECT_EQ(mapping_search(t.tab, t.len, t.last_key + 1), -1);
        EXPECT_EQ(mapping_search(t.tab, t.len, 0), -1);
        EXPECT_EQ(mapping_search(t.tab, t.len, 0xFFFFFFFFu), -1);
    }
    // Keys inside or near a table's range that it must still miss: 0x817F falls in the gap between
    // 0x817E and 0x8180, 0x8431A530 is the four-byte code right after the last record, and 0xD800
    // and 0xDFFF bound the surrogate hole in the inverse table.
    EXPECT_EQ(mapping_search(gbk_unicode_tab, GBK_UNICODE_TAB_LEN, 0x817F), -1);
    EXPECT_EQ(mapping_search(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, 0x8431A530), -1);
    EXPECT_EQ(mapping_search(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, 0x90308130), -1);
    EXPECT_EQ(mapping_search(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, 0xD800), -1);
    EXPECT_EQ(mapping_search(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, 0xDFFF), -1);
    EXPECT_EQ(mapping_search(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, 0x10000), -1);
}

// The tables hold nothing below 0x80, so these answers have to come from the functions themselves.
TEST(Gb18030Lookups, AsciiMapsToItself) {
    for (uint32_t c : {0x00u, 0x41u, 0x7Fu}) {
        EXPECT_EQ(to_ucs4(c), c);
        EXPECT_EQ(to_gb18030(c), c);
    }
}

TEST(Gb18030Lookups, UnmappedValuesStoreNothing) {
    for (uint32_t inc : {0x8431A530u, 0x8439FE39u, 0x90308130u, 0xE3329A35u, 0xFE39FE39u}) {
        // Arbitrary marker values; finding them unchanged shows that a failed lookup leaves its
        // outputs alone.
        uint32_t u = 0x12345678;
        size_t len = 99;
        EXPECT_EQ(gb18030_inc_to_ucs4(&u, &len, inc), 0) << hex(inc);
        EXPECT_EQ(u, 0x12345678u);
        EXPECT_EQ(len, 99u);
    }
    for (uint32_t u : {0xD800u, 0xDFFFu, 0x10000u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
        uint32_t inc = 0x12345678;
        EXPECT_EQ(ucs4_to_gb18030_inc(&inc, &u, 4), 0) << hex(u);
        EXPECT_EQ(inc, 0x12345678u);
    }
}

// ---------------------------------------------------------------------------
// Oracle 1: the C library's iconv.  It follows a later edition of the standard,
// which differs from the 2000 edition in exactly these codes:
//  - the 2005 edition swaps U+1E3F and U+E7C7 between 0xA8BC and 0x8135F437;
//  - later editions give 24 two-byte codes, private use in 2000, the standard
//    code points of the characters they hold (vertical forms U+FE10-U+FE19,
//    CJK ideographs in and beyond the BMP), and take from the 18 four-byte
//    codes that held those BMP code points their value.
// Each such code must give either our value or the later edition's (kNone:
// no value); every other code must agree exactly.

struct EditionDifference {
    uint32_t code;
    // kNone where the later edition has taken the code's value away.
    uint32_t later;
};
// 44 entries: the swapped pair, 24 two-byte codes and 18 four-byte codes. The last two groups are
// linked: 0xFE59 takes over U+9FB4, which 0x82359037 held, being fourteen codes after 0x82358F33
// (U+9FA6).
const EditionDifference kEditionDifferences[] = {
    {0xA8BC, 0x1E3F},    {0x8135F437, 0xE7C7}, {0xA6D9, 0xFE10},    {0xA6DA, 0xFE12},
    {0xA6DB, 0xFE11},    {0xA6DC, 0xFE13},     {0xA6DD, 0xFE14},    {0xA6DE, 0xFE15},
    {0xA6DF, 0xFE16},    {0xA6EC, 0xFE17},     {0xA6ED, 0xFE18},    {0xA6F3, 0xFE19},
    {0xFE51, 0x20087},   {0xFE52, 0x20089},    {0xFE53, 0x200CC},   {0xFE59, 0x9FB4},
    {0xFE61, 0x9FB5},    {0xFE66, 0x9FB6},     {0xFE67, 0x9FB7},    {0xFE6C, 0x215D7},
    {0xFE6D, 0x9FB8},    {0xFE76, 0x2298F},    {0xFE7E, 0x9FB9},    {0xFE90, 0x9FBA},
    {0xFE91, 0x241FE},   {0xFEA0, 0x9FBB},     {0x82359037, kNone}, {0x82359038, kNone},
    {0x82359039, kNone}, {0x82359130, kNone},  {0x82359131, kNone}, {0x82359132, kNone},
    {0x82359133, kNone}, {0x82359134, kNone},  {0x84318236, kNone}, {0x84318237, kNone},
    {0x84318238, kNone}, {0x84318239, kNone},  {0x84318330, kNone}, {0x84318331, kNone},
    {0x84318332, kNone}, {0x84318333, kNone},  {0x84318334, kNone}, {0x84318335, kNone},
};

// One code through the C library; kNone when it has no single value.
uint32_t libc_decode(iconv_t cd, uint32_t code) {
    Bytes in = code_bytes(code);
    // Room for four characters, so that a code converted to more than one code point is seen as a
    // wrong length instead of failing for lack of space.
    unsigned char out[16];
    char *ip = reinterpret_cast<char *>(in.data());
    char *op = reinterpret_cast<char *>(out);
    size_t il = in.size(), ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // The call with null pointers puts the descriptor back in its initial state, so a rejected
    // code can't affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4) return kNone;
    // The casts to uint32_t come before the shifts; an unsigned char would be promoted to int,
    // where a high byte shifted by 24 could overflow.
    return uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
}

TEST(Gb18030Oracle, CLibraryAgreesBarEditionDifferences) {
    iconv_t cd = iconv_open("UCS-4BE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no GB18030 converter";
    auto check = [&](const mapping_record &r) {
        uint32_t theirs = libc_decode(cd, r.key);
        // The difference list is consulted only after a mismatch. A listed code therefore passes
        // with either edition's value, and the test holds for C libraries of both kinds.
        if (theirs == r.value) return;
        for (const EditionDifference &d : kEditionDifferences)
            if (d.code == r.key) {
                EXPECT_EQ(hex(theirs), hex(d.later)) << "edition difference at " << hex(r.key);
                return;
            }
        ADD_FAILURE() << hex(r.key) << ": ours " << cp(r.value) << ", C library " << hex(theirs);
    };
    for (const mapping_record &r : gbk_unicode_tab) check(r);
    for (const mapping_record &r : gbk4_unicode_tab) check(r);
    iconv_close(cd);
}

// ---------------------------------------------------------------------------
// Oracle 2: Python's gb18030 codec, which follows the 2000 edition; dumped by
// tests/data/gb18030_bmp_oracle.py.  Every value of every two-byte code, then
// of every four-byte code to 0x8431A439; kNone where the codec has none.

const std::optional<std::vector<uint32_t>> &python_oracle() {
    // A static local, so the script runs at most once per process and the tests share its result,
    // a failure included.
    static const std::optional<std::vector<uint32_t>> dump =
        []() -> std::optional<std::vector<uint32_t>> {
        const std::optional<Bytes> raw = icvtest::run_python_oracle("gb18030_bmp_oracle.py");
        if (!raw) return std::nullopt;
        // Checked only when the dump is first made. Later users of a dump of the wrong size are
        // stopped by python_rows, which then returns no rows.
        EXPECT_EQ(raw->size(), size_t{4} * (GBK_UNICODE_TAB_LEN + GBK4_UNICODE_TAB_LEN))
            << "gb18030_bmp_oracle.py wrote a dump of the wrong size";
        return icvtest::be_words(*raw);
    }();
    return dump;
}

// The oracle's (code, code point) pairs, in the order of the forward tables.
std::vector<Row> python_rows() {
    const auto &dump = python_oracle();
    std::vector<uint32_t> codes = two_byte_codes();
    std::vector<uint32_t> four = four_byte_codes(0x8431A439);
    codes.insert(codes.end(), four.begin(), four.end());
    std::vector<Row> rows;
    // Pairing is purely by position, so a dump of another length could not be matched to codes.
    // The empty result is the failure signal, and callers check for it.
    if (!dump || dump->size() != codes.size()) return rows;
    for (size_t i = 0; i < codes.size(); ++i) rows.push_back({codes[i], (*dump)[i]});
    return rows;
}

// A macro rather than a function because ASSERT_TRUE returns from the function it stands in, and
// here that must be the test itself.
#define NEED_PYTHON_ORACLE() ASSERT_TRUE(python_oracle()) << "no oracle to check against"

TEST(Gb18030Oracle, PythonCodecIsThe2000Edition) {
    // Checks the oracle, not the project's tables: if the codec followed another edition, this
    // failure would explain the mismatches in the module tests.
    NEED_PYTHON_ORACLE();
    std::vector<Row> rows = python_rows();
    ASSERT_FALSE(rows.empty());
    for (const Row &want : kTellingRows) {
        auto got = std::find_if(rows.begin(), rows.end(),
                                [&](const Row &r) { return r.code == want.code; });
        // Keeps the end iterator from being dereferenced in the next check.
        ASSERT_NE(got, rows.end());
        EXPECT_EQ(hex(got->u), hex(want.u)) << "the oracle maps " << hex(want.code) << " otherwise";
    }
}

// Converts the codes in one call through the GB18030 -> UCS-4BE module and
// compares with the oracle's values, naming the first mismatch.
void expect_module_decodes(const std::vector<Row> &rows) {
    const icvtest::Module &m = icvtest::gb18030_to_ucs4be();
    Bytes input, expected;
    for (const Row &r : rows) {
        // Input and expected output grow in step, and each row adds exactly four bytes to the
        // latter, so output offset i belongs to row i / 4.
        Bytes b = code_bytes(r.code);
        input.insert(input.end(), b.begin(), b.end());
        append_ucs4be(expected, r.u);
    }
    void *cd = m.open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    icvtest::CallResult res = icvtest::call(m, cd, input, expected.size());
    // Closed before the results are checked, since a failed ASSERT returns at once and would leave
    // the descriptor open.
    m.close(cd);
    EXPECT_EQ(res.result, 0u) << "errno " << res.error;
    EXPECT_EQ(res.consumed, input.size());
    // Equal sizes are required before the loop, which reads the output at offsets taken from the
    // expected bytes.
    ASSERT_EQ(res.output.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i += 4)
        if (!std::equal(expected.begin() + i, expected.begin() + i + 4, res.output.begin() + i)) {
            FAIL() << hex(rows[i / 4].code) << " gives "
                   << icvtest::hex(Bytes(res.output.begin() + i, res.output.begin() + i + 4))
                   << ", the oracle " << cp(rows[i / 4].u);
        }
}

TEST(Gb18030Module, EveryBmpCodeDecodesAsTheOracleSays) {
    NEED_PYTHON_ORACLE();
    std::vector<Row> rows = python_rows();
    ASSERT_EQ(rows.size(), size_t{GBK_UNICODE_TAB_LEN + GBK4_UNICODE_TAB_LEN});
    // A kNone would go into the expected output as four 0xFF bytes and look like a decoding error
    // of the module.
    for (const Row &r : rows)
        ASSERT_NE(r.u, kNone) << "the oracle has no value for " << hex(r.code);
    // Splitting at this index relies on python_rows listing all two-byte codes first.
    std::vector<Row> two(rows.begin(), rows.begin() + GBK_UNICODE_TAB_LEN);
    std::vector<Row> four(rows.begin() + GBK_UNICODE_TAB_LEN, rows.end());
    {
        SCOPED_TRACE("two-byte codes");
        expect_module_decodes(two);
    }
    {
        SCOPED_TRACE("four-byte codes");
        expect_module_decodes(four);
    }
}

// The reverse module, fed every BMP code point, writes the oracle's bytes.  Its
// UCS-4 reader takes U+FEFF for a byte-order mark and refuses U+FFFE and U+FFFF,
// so those three are left out here (the table tests cover them).
TEST(Gb18030Module, EveryBmpCodePointEncodesAsTheOracleSays) {
    NEED_PYTHON_ORACLE();
    std::vector<Row> rows = python_rows();
    ASSERT_FALSE(rows.empty());
    std::vector<uint32_t> code_of(0x10000, kNone);
    // The oracle rows start at 0x8140, so ASCII has to be filled in by hand.
    for (uint32_t u = 0; u < 0x80; ++u) code_of[u] = u;
    for (const Row &r : rows)
        if (r.u < 0x10000) code_of[r.u] = r.code;
    const icvtest::Module &m = icvtest::ucs4be_to_gb18030();
    Bytes input, expected;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (is_surrogate(u) || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF) continue;
        ASSERT_NE(code_of[u], kNone) << "the oracle has no code for " << cp(u);
        append_ucs4be(input, u);
        Bytes b = code_bytes(code_of[u]);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    // Everything is converted in a single call, so one-, two- and four-byte results follow one
    // another in the output.
    void *cd = m.open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    icvtest::CallResult res = icvtest::call(m, cd, input, expected.size());
    m.close(cd);
    EXPECT_EQ(res.result, 0u) << "errno " << res.error;
    EXPECT_EQ(res.consumed, input.size());
    EXPECT_TRUE(res.output == expected) << "the encoded BMP differs from the oracle's";
}

// Every well-formed four-byte code past 0x8431A439 is illegal input: the call
// fails with EILSEQ, consumes nothing and writes nothing.
TEST(Gb18030Module, FourByteCodesBeyondTheBmpRangeAreIllegal) {
    const icvtest::Module &m = icvtest::gb18030_to_ucs4be();
    // One descriptor serves every code with no reset in between, so each rejection must also leave
    // it able to handle the next input.
    void *cd = m.open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    long checked = 0, wrong = 0;
    // Lead bytes below 0x84 give only codes under the limit; those with 0x84 are sorted out by the
    // comparison inside.
    for (uint32_t b1 = 0x84; b1 <= 0xFE; ++b1)
        for (uint32_t b2 = 0x30; b2 <= 0x39; ++b2)
            for (uint32_t b3 = 0x81; b3 <= 0xFE; ++b3)
                for (uint32_t b4 = 0x30; b4 <= 0x39; ++b4) {
                    uint32_t code = b1 << 24 | b2 << 16 | b3 << 8 | b4;
                    if (code <= 0x8431A439u) continue;
                    char in[4] = {static_cast<char>(b1), static_cast<char>(b2),
                                  static_cast<char>(b3), static_cast<char>(b4)};
                    char out[8];
                    const char *ip = in;
                    char *op = out;
                    size_t il = 4, ol = sizeof out;
                    // Cleared each time, or the EILSEQ of the previous code could make a call that
                    // sets no errno look correct.
                    errno = 0;
                    size_t r = m.iconv(cd, &ip, &il, &op, &ol);
                    // Saved at once, before any other call can change it.
                    int err = errno;
                    ++checked;
                    if (r == static_cast<size_t>(-1) && err == EILSEQ && il == 4 &&
                        ol == sizeof out)
                        continue;
                    // Every failure is counted but only the first five are described, as a general
                    // fault would otherwise print over a million messages.
                    if (++wrong <= 5)
                        ADD_FAILURE() << hex(code) << ": result " << r << ", errno " << err
                                      << ", consumed " << 4 - il << ", wrote " << sizeof out - ol;
                }
    m.close(cd);
    EXPECT_EQ(wrong, 0) << "codes not rejected";
    // Shows that the loops missed nothing: 1587600 well-formed four-byte codes less the 39420 in
    // the table leave 1548180.
    EXPECT_EQ(checked, 126L * 10 * 126 * 10 - GBK4_UNICODE_TAB_LEN);
}

}  // namespace
