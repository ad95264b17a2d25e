// SPDX-License-Identifier: MIT
// The GB18030-2022 mapping over the whole code space, through the engine's slot
// path with the UCS-4BE descriptor on the other side: every code and every
// Unicode scalar value both ways, the four-byte codes without a value, the
// codes where the 2022 edition departs from the 2000 tables, and two peers as
// oracles (Python's gb18030 codec and the C library's iconv), each with the
// codes where it follows another edition listed.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/gb18030_2022_dense_tab.h"
#include "encodings/gb18030_four_byte.h"
#include "support/python_oracle.h"
#include "support/test_support.h"

namespace {

using icvtest::Bytes;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kScalarValues = 0x110000 - 0x800;

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}

std::string cp(uint32_t u) {
    if (u == kNone) return "none";
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
    return buf;
}

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// ---------------------------------------------------------------------------
// The code space

// The four-byte codes from first to last, both included, ascending.
std::vector<uint32_t> four_byte_codes(uint32_t first, uint32_t last) {
    std::vector<uint32_t> codes;
    for (uint32_t b1 = first >> 24; b1 <= last >> 24; ++b1)
        for (uint32_t b2 = 0x30; b2 <= 0x39; ++b2)
            for (uint32_t b3 = 0x81; b3 <= 0xFE; ++b3)
                for (uint32_t b4 = 0x30; b4 <= 0x39; ++b4) {
                    uint32_t code = b1 << 24 | b2 << 16 | b3 << 8 | b4;
                    if (code >= first && code <= last) codes.push_back(code);
                }
    return codes;
}

// Every code that has a value, in the order of the Python oracle's dump: the
// two-byte codes, the four-byte codes of the BMP, those of U+10000 up.
const std::vector<uint32_t> &mapped_codes() {
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> c;
        for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
            for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F) c.push_back(lead << 8 | trail);
        std::vector<uint32_t> bmp = four_byte_codes(0x81308130, 0x8431A439);
        std::vector<uint32_t> supplementary = four_byte_codes(0x90308130, 0xE3329A35);
        c.insert(c.end(), bmp.begin(), bmp.end());
        c.insert(c.end(), supplementary.begin(), supplementary.end());
        return c;
    }();
    return codes;
}

// Every scalar value from U+0080 up, in the order of the oracle's dump.
const std::vector<uint32_t> &scalar_values_from_0x80() {
    static const std::vector<uint32_t> values = [] {
        std::vector<uint32_t> v;
        for (uint32_t u = 0x80; u <= 0x10FFFF; ++u)
            if (!is_surrogate(u)) v.push_back(u);
        return v;
    }();
    return values;
}

void append_code(Bytes &out, uint32_t code) {
    unsigned char mb[4];
    size_t len = inc_to_mb(code, mb);
    out.insert(out.end(), mb, mb + len);
}

// ---------------------------------------------------------------------------
// Conversions through the slots, in one call with exactly the room needed

// The code points of the codes, which must all decode.
std::vector<uint32_t> decode(const std::vector<uint32_t> &codes) {
    Bytes input;
    for (uint32_t code : codes) append_code(input, code);
    generic_iconv_state *st = icvtest::open_state(&gb18030_2022_desc, &ucs4be_desc);
    icvtest::CallResult r = icvtest::engine_call(st, input, 4 * codes.size());
    icvtest::close_state(st);
    EXPECT_EQ(r.result, 0u) << "errno " << r.error;
    EXPECT_EQ(r.consumed, input.size());
    return icvtest::be_words(r.output);
}

// The codes of the code points, which must all encode identically.
std::vector<uint32_t> encode(const std::vector<uint32_t> &code_points) {
    Bytes input;
    for (uint32_t u : code_points)
        for (int shift = 24; shift >= 0; shift -= 8)
            input.push_back(static_cast<unsigned char>(u >> shift));
    generic_iconv_state *st = icvtest::open_state(&ucs4be_desc, &gb18030_2022_desc);
    icvtest::CallResult r = icvtest::engine_call(st, input, 4 * code_points.size());
    icvtest::close_state(st);
    EXPECT_EQ(r.result, 0u) << "errno " << r.error;
    EXPECT_EQ(r.consumed, input.size());
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < r.output.size();) {
        int32_t error = 0;
        int32_t len = gb18030_frame(&r.output[i], r.output.size() - i, &error);
        if (error != 0) {
            ADD_FAILURE() << "the output is no GB18030 at offset " << i;
            break;
        }
        codes.push_back(mb_to_inc(&r.output[i], static_cast<size_t>(len)));
        i += static_cast<size_t>(len);
    }
    return codes;
}

// The UCS-4BE reader takes U+FEFF for a byte-order mark and refuses U+FFFE
// and U+FFFF, so the full round trip reaches the GB18030-2022 side through
// its slot alone.
uint32_t encode_through_slot(uint32_t u) {
    uint32_t inc = kNone;
    return gb18030_2022_desc.ucs4_to_inc(&inc, &u, 4) == 4 ? inc : kNone;
}

// Our mapping, found once through the slot path: the value of every mapped
// code, and the code of every scalar value from U+0080.
struct Mapping {
    std::vector<uint32_t> value;  // per mapped_codes()
    std::vector<uint32_t> code;   // per scalar_values_from_0x80()
};

const Mapping &ours() {
    static const Mapping m = [] {
        Mapping m;
        m.value = decode(mapped_codes());
        std::vector<uint32_t> readable;
        for (uint32_t u : scalar_values_from_0x80())
            if (u != 0xFEFF && u != 0xFFFE && u != 0xFFFF) readable.push_back(u);
        std::vector<uint32_t> codes = encode(readable);
        size_t next = 0;
        for (uint32_t u : scalar_values_from_0x80()) {
            if (u == 0xFEFF || u == 0xFFFE || u == 0xFFFF)
                m.code.push_back(encode_through_slot(u));
            else
                m.code.push_back(next < codes.size() ? codes[next++] : kNone);
        }
        return m;
    }();
    return m;
}

size_t scalar_index(uint32_t u) { return u - 0x80 - (u > 0xDFFF ? 0x800 : 0); }

// ---------------------------------------------------------------------------
// The whole code space

TEST(Gb2022CodeSpace, EveryCodeAndEveryScalarValueMapBothWays) {
    const Mapping &m = ours();
    const std::vector<uint32_t> &codes = mapped_codes();
    ASSERT_EQ(m.value.size(), codes.size());
    ASSERT_EQ(m.code.size(), scalar_values_from_0x80().size());
    EXPECT_EQ(codes.size() + 0x80, size_t{kScalarValues}) << "as many codes as scalar values";

    std::vector<uint32_t> code_of(0x110000, kNone);
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t u = m.value[i];
        ASSERT_TRUE(u >= 0x80 && u <= 0x10FFFF && !is_surrogate(u))
            << hex(codes[i]) << " gives " << hex(u);
        ASSERT_EQ(code_of[u], kNone)
            << cp(u) << " is the value of " << hex(code_of[u]) << " and " << hex(codes[i]);
        code_of[u] = codes[i];
    }
    for (uint32_t u : scalar_values_from_0x80())
        ASSERT_EQ(m.code[scalar_index(u)], code_of[u])
            << cp(u) << " gives " << hex(m.code[scalar_index(u)]) << ", not " << hex(code_of[u]);

    // ASCII both ways, in the same calls the rest takes.
    std::vector<uint32_t> ascii;
    for (uint32_t c = 0; c < 0x80; ++c) ascii.push_back(c);
    EXPECT_EQ(decode(ascii), ascii);
    EXPECT_EQ(encode(ascii), ascii);
}

TEST(Gb2022CodeSpace, SupplementaryCodesMapInOrder) {
    const std::vector<uint32_t> &codes = mapped_codes();
    const size_t first = GBK_UNICODE_TAB_LEN + GBK4_UNICODE_TAB_LEN;
    ASSERT_EQ(codes.size() - first, 0x100000u);
    EXPECT_EQ(hex(codes[first]), "0x90308130");
    EXPECT_EQ(hex(codes.back()), "0xE3329A35");
    for (size_t i = first; i < codes.size(); ++i)
        ASSERT_EQ(ours().value[i], 0x10000 + (i - first))
            << hex(codes[i]) << " gives " << cp(ours().value[i]);
}

// The well-formed four-byte codes between the two mapped ranges and past the
// second, all in one call: each is one illegal character of four bytes,
// replaced by one "?".
TEST(Gb2022CodeSpace, OtherFourByteCodesAreIllegal) {
    std::vector<uint32_t> codes = four_byte_codes(0x8431A530, 0x8F39FE39);
    std::vector<uint32_t> past = four_byte_codes(0xE3329A36, 0xFE39FE39);
    codes.insert(codes.end(), past.begin(), past.end());
    EXPECT_EQ(codes.size(), 126u * 10 * 126 * 10 - GBK4_UNICODE_TAB_LEN - 0x100000);
    Bytes input;
    for (uint32_t code : codes) append_code(input, code);
    generic_iconv_state *st =
        icvtest::open_state(&gb18030_2022_desc, &ucs4be_desc, FLAG_ILLEGAL_REPLACE);
    icvtest::CallResult r = icvtest::engine_call(st, input, 4 * codes.size());
    icvtest::close_state(st);
    EXPECT_NE(r.result, icvtest::kFail) << "errno " << r.error;
    EXPECT_EQ(r.consumed, input.size());
    std::vector<uint32_t> out = icvtest::be_words(r.output);
    ASSERT_EQ(out.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        ASSERT_EQ(out[i], 0x3Fu) << hex(codes[i]) << " gives " << cp(out[i]);
}

// The ends of the ranges, one code a call without a policy.
TEST(Gb2022CodeSpace, RangeEnds) {
    struct Case {
        uint32_t code;
        uint32_t u;  // kNone: illegal
    };
    const Case cases[] = {
        {0x8431A439, 0xFFFF},  {0x8431A530, kNone},    {0x8F39FE39, kNone}, {0x90308130, 0x10000},
        {0x95328236, 0x20000}, {0xE3329A35, 0x10FFFF}, {0xE3329A36, kNone}, {0xE332FE39, kNone},
        {0xE3339A35, kNone},   {0xFE39FE39, kNone},
    };
    for (const Case &c : cases) {
        Bytes input;
        append_code(input, c.code);
        generic_iconv_state *st = icvtest::open_state(&gb18030_2022_desc, &ucs4be_desc);
        icvtest::CallResult r = icvtest::engine_call(st, input, 8);
        icvtest::close_state(st);
        if (c.u == kNone) {
            EXPECT_EQ(r.result, icvtest::kFail) << hex(c.code);
            EXPECT_EQ(r.error, EILSEQ) << hex(c.code);
            EXPECT_EQ(r.consumed, 0u) << hex(c.code);
            EXPECT_TRUE(r.output.empty()) << hex(c.code);
        } else {
            EXPECT_EQ(r.result, 0u) << hex(c.code);
            EXPECT_EQ(icvtest::hex(r.output), icvtest::hex(icvtest::ucs4be({c.u}))) << hex(c.code);
        }
    }
    for (uint32_t u : {0xD800u, 0xDFFFu, 0x110000u, 0x7FFFFFFFu})
        EXPECT_EQ(encode_through_slot(u), kNone) << hex(u) << " has no GB18030-2022 form";
}

// ---------------------------------------------------------------------------
// Against the 2000 tables

// Every code whose value differs between the editions: the 2005 swap, the 18
// two-byte codes that leave the private use area, and the 18 four-byte codes
// that take the private-use values given up.
struct EditionDifference {
    uint32_t code;
    uint32_t in_2022;
    uint32_t in_2000;
};
const EditionDifference kEditionDifferences[] = {
    {0xA6D9, 0xFE10, 0xE78D},     {0xA6DA, 0xFE12, 0xE78E},     {0xA6DB, 0xFE11, 0xE78F},
    {0xA6DC, 0xFE13, 0xE790},     {0xA6DD, 0xFE14, 0xE791},     {0xA6DE, 0xFE15, 0xE792},
    {0xA6DF, 0xFE16, 0xE793},     {0xA6EC, 0xFE17, 0xE794},     {0xA6ED, 0xFE18, 0xE795},
    {0xA6F3, 0xFE19, 0xE796},     {0xA8BC, 0x1E3F, 0xE7C7},     {0xFE59, 0x9FB4, 0xE81E},
    {0xFE61, 0x9FB5, 0xE826},     {0xFE66, 0x9FB6, 0xE82B},     {0xFE67, 0x9FB7, 0xE82C},
    {0xFE6D, 0x9FB8, 0xE832},     {0xFE7E, 0x9FB9, 0xE843},     {0xFE90, 0x9FBA, 0xE854},
    {0xFEA0, 0x9FBB, 0xE864},     {0x8135F437, 0xE7C7, 0x1E3F}, {0x82359037, 0xE81E, 0x9FB4},
    {0x82359038, 0xE826, 0x9FB5}, {0x82359039, 0xE82B, 0x9FB6}, {0x82359130, 0xE82C, 0x9FB7},
    {0x82359131, 0xE832, 0x9FB8}, {0x82359132, 0xE843, 0x9FB9}, {0x82359133, 0xE854, 0x9FBA},
    {0x82359134, 0xE864, 0x9FBB}, {0x84318236, 0xE78D, 0xFE10}, {0x84318237, 0xE78F, 0xFE11},
    {0x84318238, 0xE78E, 0xFE12}, {0x84318239, 0xE790, 0xFE13}, {0x84318330, 0xE791, 0xFE14},
    {0x84318331, 0xE792, 0xFE15}, {0x84318332, 0xE793, 0xFE16}, {0x84318333, 0xE794, 0xFE17},
    {0x84318334, 0xE795, 0xFE18}, {0x84318335, 0xE796, 0xFE19},
};

const EditionDifference *edition_difference(uint32_t code) {
    for (const EditionDifference &d : kEditionDifferences)
        if (d.code == code) return &d;
    return nullptr;
}

uint32_t decode_2000(uint32_t code) {
    uint32_t u = kNone;
    size_t len = 0;
    return gb18030_desc.inc_to_ucs4(&u, &len, code) == 4 ? u : kNone;
}

// Within the BMP the 2022 mapping is the 2000 one but for the listed codes.
TEST(Gb2022Editions, BmpCodesDifferFromThe2000TablesInTheListedCodesOnly) {
    const std::vector<uint32_t> &codes = mapped_codes();
    const size_t bmp_codes = GBK_UNICODE_TAB_LEN + GBK4_UNICODE_TAB_LEN;
    size_t differing = 0;
    for (size_t i = 0; i < bmp_codes; ++i) {
        const uint32_t ours_2000 = decode_2000(codes[i]);
        if (const EditionDifference *d = edition_difference(codes[i])) {
            EXPECT_EQ(cp(ours().value[i]), cp(d->in_2022)) << hex(codes[i]) << " in 2022";
            EXPECT_EQ(cp(ours_2000), cp(d->in_2000)) << hex(codes[i]) << " in 2000";
            ++differing;
        } else {
            ASSERT_EQ(ours().value[i], ours_2000) << hex(codes[i]) << ": " << cp(ours().value[i])
                                                  << " in 2022, " << cp(ours_2000) << " in 2000";
        }
    }
    EXPECT_EQ(differing, std::size(kEditionDifferences));
}

// The text's own examples, both ways through the descriptor's slots; the six
// codes that keep their private-use values among them.
TEST(Gb2022Editions, TellingRowsMapBothWays) {
    struct Row {
        uint32_t code;
        uint32_t u;
    };
    const Row rows[] = {
        {0x95328236, 0x20000}, {0x90308130, 0x10000}, {0xE3329A35, 0x10FFFF}, {0xA8BC, 0x1E3F},
        {0x8135F437, 0xE7C7},  {0xA6D9, 0xFE10},      {0x84318236, 0xE78D},   {0x82359037, 0xE81E},
        {0xFE51, 0xE816},      {0xFE52, 0xE817},      {0xFE53, 0xE818},       {0xFE6C, 0xE831},
        {0xFE76, 0xE83B},      {0xFE91, 0xE855},      {0xB0A1, 0x554A},       {0x8431A439, 0xFFFF},
        {0x00, 0x00},          {0x7F, 0x7F},
    };
    for (const Row &r : rows) {
        uint32_t u = kNone;
        size_t len = 0;
        EXPECT_EQ(gb18030_2022_desc.inc_to_ucs4(&u, &len, r.code), 4) << hex(r.code);
        EXPECT_EQ(cp(u), cp(r.u)) << hex(r.code);
        EXPECT_EQ(hex(encode_through_slot(r.u)), hex(r.code)) << cp(r.u);
    }
}

// ---------------------------------------------------------------------------
// Oracle 1: Python's gb18030 codec, which follows the 2000 edition and maps
// the supplementary planes.  It differs from us in exactly the codes of
// kEditionDifferences, where it gives the 2000 value.

const std::optional<std::vector<uint32_t>> &python_oracle() {
    static const std::optional<std::vector<uint32_t>> dump =
        []() -> std::optional<std::vector<uint32_t>> {
        const std::optional<Bytes> raw = icvtest::run_python_oracle("gb18030_all_planes_oracle.py");
        if (!raw) return std::nullopt;
        std::vector<uint32_t> words = icvtest::be_words(*raw);
        EXPECT_EQ(words.size(), mapped_codes().size() + scalar_values_from_0x80().size())
            << "gb18030_all_planes_oracle.py wrote a dump of the wrong size";
        return words;
    }();
    return dump;
}

#define NEED_PYTHON_ORACLE() ASSERT_TRUE(python_oracle()) << "no oracle to check against"

TEST(Gb2022Oracle, PythonDecodesAsWeDoButForTheEditionDifferences) {
    NEED_PYTHON_ORACLE();
    const std::vector<uint32_t> &dump = *python_oracle();
    const std::vector<uint32_t> &codes = mapped_codes();
    ASSERT_GE(dump.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t theirs = dump[i];
        if (const EditionDifference *d = edition_difference(codes[i])) {
            EXPECT_EQ(cp(theirs), cp(d->in_2000)) << hex(codes[i]);
            EXPECT_EQ(cp(ours().value[i]), cp(d->in_2022)) << hex(codes[i]);
        } else {
            ASSERT_EQ(ours().value[i], theirs)
                << hex(codes[i]) << ": ours " << cp(ours().value[i]) << ", Python " << cp(theirs);
        }
    }
}

TEST(Gb2022Oracle, PythonEncodesAsWeDoButForTheEditionDifferences) {
    NEED_PYTHON_ORACLE();
    const std::vector<uint32_t> &dump = *python_oracle();
    const std::vector<uint32_t> &values = scalar_values_from_0x80();
    const size_t offset = mapped_codes().size();
    ASSERT_EQ(dump.size(), offset + values.size());
    size_t differing = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t u = values[i], theirs = dump[offset + i], mine = ours().code[i];
        uint32_t code_2022 = kNone, code_2000 = kNone;
        for (const EditionDifference &d : kEditionDifferences) {
            if (d.in_2022 == u) code_2022 = d.code;
            if (d.in_2000 == u) code_2000 = d.code;
        }
        if (code_2022 != kNone || code_2000 != kNone) {
            EXPECT_EQ(hex(mine), hex(code_2022)) << cp(u);
            EXPECT_EQ(hex(theirs), hex(code_2000)) << cp(u);
            ++differing;
        } else {
            ASSERT_EQ(mine, theirs)
                << cp(u) << ": ours " << hex(mine) << ", Python " << hex(theirs);
        }
    }
    EXPECT_EQ(differing, std::size(kEditionDifferences));
}

// ---------------------------------------------------------------------------
// Oracle 2: the C library's iconv, which follows the 2022 edition but for
// these codes and values.

// It has no value for the old four-byte codes of the 18 moved characters,
// and no code for the private-use values we give them.
struct Rejected {
    uint32_t code;
    uint32_t ours;
};
const Rejected kLibcRejects[] = {
    {0x82359037, 0xE81E}, {0x82359038, 0xE826}, {0x82359039, 0xE82B}, {0x82359130, 0xE82C},
    {0x82359131, 0xE832}, {0x82359132, 0xE843}, {0x82359133, 0xE854}, {0x82359134, 0xE864},
    {0x84318236, 0xE78D}, {0x84318237, 0xE78F}, {0x84318238, 0xE78E}, {0x84318239, 0xE790},
    {0x84318330, 0xE791}, {0x84318331, 0xE792}, {0x84318332, 0xE793}, {0x84318333, 0xE794},
    {0x84318334, 0xE795}, {0x84318335, 0xE796},
};

// It gives six two-byte codes, which keep their private-use values in the
// 2022 edition, characters of CJK Extension B: it decodes the codes to them,
// encodes them to the codes (not to their four-byte codes), and has no code
// for the private-use values.
struct ExtensionB {
    uint32_t code;
    uint32_t ours;
    uint32_t theirs;
    uint32_t our_code_of_theirs;
};
const ExtensionB kLibcExtensionB[] = {
    {0xFE51, 0xE816, 0x20087, 0x95329031}, {0xFE52, 0xE817, 0x20089, 0x95329033},
    {0xFE53, 0xE818, 0x200CC, 0x95329730}, {0xFE6C, 0xE831, 0x215D7, 0x9536B937},
    {0xFE76, 0xE83B, 0x2298F, 0x9630BA35}, {0xFE91, 0xE855, 0x241FE, 0x9635B630},
};

class Libc {
public:
    Libc()
        : decoder_(iconv_open("UCS-4BE", "GB18030")), encoder_(iconv_open("GB18030", "UCS-4BE")) {}
    ~Libc() {
        if (usable()) {
            iconv_close(decoder_);
            iconv_close(encoder_);
        }
    }
    Libc(const Libc &) = delete;
    Libc &operator=(const Libc &) = delete;
    bool usable() const { return decoder_ != kNoConverter && encoder_ != kNoConverter; }

    uint32_t decode(uint32_t code) {
        Bytes in;
        append_code(in, code);
        Bytes out = run(decoder_, in);
        return out.size() == 4 ? icvtest::be_words(out)[0] : kNone;
    }
    uint32_t encode(uint32_t u) {
        Bytes out = run(encoder_, icvtest::ucs4be({u}));
        if (out.empty()) return kNone;
        return mb_to_inc(out.data(), out.size() <= 4 ? out.size() : 4);
    }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
    // The output of one whole conversion; empty when it fails.
    static Bytes run(iconv_t cd, Bytes in) {
        unsigned char out[16];
        char *ip = reinterpret_cast<char *>(in.data());
        char *op = reinterpret_cast<char *>(out);
        size_t il = in.size(), ol = sizeof out;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (r == static_cast<size_t>(-1) || il != 0) return {};
        return Bytes(out, out + (sizeof out - ol));
    }
    iconv_t decoder_, encoder_;
};

#define SKIP_WITHOUT_LIBC(libc) \
    if (!(libc).usable()) GTEST_SKIP() << "the C library has no GB18030 converter"

TEST(Gb2022Oracle, CLibraryDecodesAsWeDoButForItsExceptions) {
    Libc libc;
    SKIP_WITHOUT_LIBC(libc);
    const std::vector<uint32_t> &codes = mapped_codes();
    size_t exceptions = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t theirs = libc.decode(codes[i]), mine = ours().value[i];
        bool listed = false;
        for (const Rejected &r : kLibcRejects)
            if (r.code == codes[i]) {
                EXPECT_EQ(cp(mine), cp(r.ours)) << hex(codes[i]);
                EXPECT_EQ(cp(theirs), "none") << hex(codes[i]);
                listed = true;
            }
        for (const ExtensionB &e : kLibcExtensionB)
            if (e.code == codes[i]) {
                EXPECT_EQ(cp(mine), cp(e.ours)) << hex(codes[i]);
                EXPECT_EQ(cp(theirs), cp(e.theirs)) << hex(codes[i]);
                listed = true;
            }
        exceptions += listed;
        if (!listed) {
            ASSERT_EQ(mine, theirs)
                << hex(codes[i]) << ": ours " << cp(mine) << ", C library " << cp(theirs);
        }
    }
    EXPECT_EQ(exceptions, std::size(kLibcRejects) + std::size(kLibcExtensionB));

    // Neither has a value for the other well-formed four-byte codes.
    std::vector<uint32_t> illegal = four_byte_codes(0x8431A530, 0x8F39FE39);
    std::vector<uint32_t> past = four_byte_codes(0xE3329A36, 0xFE39FE39);
    illegal.insert(illegal.end(), past.begin(), past.end());
    for (uint32_t code : illegal)
        ASSERT_EQ(libc.decode(code), kNone) << hex(code) << " has a value";
}

TEST(Gb2022Oracle, CLibraryEncodesAsWeDoButForItsExceptions) {
    Libc libc;
    SKIP_WITHOUT_LIBC(libc);
    const std::vector<uint32_t> &values = scalar_values_from_0x80();
    size_t exceptions = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t u = values[i], theirs = libc.encode(u), mine = ours().code[i];
        bool listed = false;
        for (const Rejected &r : kLibcRejects)
            if (r.ours == u) {
                EXPECT_EQ(hex(mine), hex(r.code)) << cp(u);
                EXPECT_EQ(theirs, kNone) << cp(u) << " gives " << hex(theirs);
                listed = true;
            }
        for (const ExtensionB &e : kLibcExtensionB) {
            if (e.ours == u) {  // a private-use value that stays
                EXPECT_EQ(hex(mine), hex(e.code)) << cp(u);
                EXPECT_EQ(theirs, kNone) << cp(u) << " gives " << hex(theirs);
                listed = true;
            }
            if (e.theirs == u) {  // an Extension B character, four bytes for us
                EXPECT_EQ(hex(mine), hex(e.our_code_of_theirs)) << cp(u);
                EXPECT_EQ(hex(theirs), hex(e.code)) << cp(u);
                listed = true;
            }
        }
        exceptions += listed;
        if (!listed) {
            ASSERT_EQ(mine, theirs)
                << cp(u) << ": ours " << hex(mine) << ", C library " << hex(theirs);
        }
    }
    EXPECT_EQ(exceptions, std::size(kLibcRejects) + 2 * std::size(kLibcExtensionB));
}

}  // namespace

// The 2022 edition's dense tables, derived at build time for the pair loops,
// give what the mapping slots give: every two-byte code and every four-byte
// code of the BMP.
TEST(Gb18030_2022DenseTables, AgreeWithTheMappingSlots) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            uint32_t u = 0;
            size_t len = 0;
            ASSERT_GT(gb18030_2022_inc_to_ucs4(&u, &len, lead << 8 | trail), 0);
            ASSERT_EQ(
                gbk2_dense_2022_tab[gbk_index_guess((unsigned char)lead, (unsigned char)trail)], u)
                << hex(lead << 8 | trail);
        }
    for (uint32_t k = 0; k < GBK4_UNICODE_TAB_LEN; ++k) {
        uint32_t u = 0;
        size_t len = 0;
        ASSERT_GT(gb18030_2022_inc_to_ucs4(&u, &len, gb4_code_of_linear_index(k)), 0);
        ASSERT_EQ(gbk4_dense_2022_tab[k], u) << hex(gb4_code_of_linear_index(k));
    }
}
