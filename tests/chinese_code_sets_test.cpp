// SPDX-License-Identifier: MIT
// GBK and GB2312 code by code, both ways, against the peers: Python's gbk and
// gb2312 codecs (the source of the tables), the C library's iconv (GBK, CP936
// and EUC-CN) and ICU (windows-936-2000 and ibm-1383).
//
// Each comparison renders the codes where a peer and this project differ as
// the rows of a table, and docs/chinese-code-sets.md must hold exactly those
// rows between the markers of that comparison: the document is the list of
// known differences, so a difference it does not list, or a listed one that
// is gone, fails here.  The message shows the rows to put there.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UTF-32.h"
#include "support/python_oracle.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;     // refused
constexpr uint32_t kNothing = 0xFFFFFFFEu;  // accepted, nothing written

// ---------------------------------------------------------------------------
// What is compared

// The codes decoded: the single bytes 0x80-0xFF, then every two-byte code of
// GB18030's form, lead byte major.  GBK's and GB2312's codes are all among them.
const std::vector<uint32_t> &codes() {
    static const std::vector<uint32_t> all = [] {
        std::vector<uint32_t> c;
        for (uint32_t b = 0x80; b <= 0xFF; ++b) c.push_back(b);
        for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
            for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F) c.push_back(lead << 8 | trail);
        return c;
    }();
    return all;
}

// The scalar values encoded: U+0080 up to `last`, surrogates left out.
std::vector<uint32_t> scalar_values(uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t u = 0x80; u <= last; ++u)
        if (u < 0xD800 || u > 0xDFFF) v.push_back(u);
    return v;
}

std::vector<unsigned char> code_bytes(uint32_t code) {
    unsigned char mb[4];
    const size_t len = inc_to_mb(code, mb);
    return std::vector<unsigned char>(mb, mb + len);
}

uint32_t code_of_bytes(const unsigned char *b, size_t len) {
    if (len == 0) return kNothing;
    return len <= 4 ? mb_to_inc(b, len) : kNone;
}

using Converter = std::function<uint32_t(uint32_t)>;

std::vector<uint32_t> answers(const std::vector<uint32_t> &domain, const Converter &convert) {
    std::vector<uint32_t> out;
    out.reserve(domain.size());
    for (uint32_t x : domain) out.push_back(convert(x));
    return out;
}

// ---------------------------------------------------------------------------
// This project, through the engine, one character a call

class Ours {
public:
    explicit Ours(const encoding_desc *desc)
        : decoder_(open(desc, &utf32be_desc)), encoder_(open(&utf32be_desc, desc)) {}
    ~Ours() {
        _generic_iconv_close(&decoder_);
        _generic_iconv_close(&encoder_);
    }
    Ours(const Ours &) = delete;
    Ours &operator=(const Ours &) = delete;

    uint32_t decode(uint32_t code) {
        const std::vector<unsigned char> in = code_bytes(code);
        unsigned char out[16];
        const size_t n = convert(&decoder_, in.data(), in.size(), out, sizeof out);
        if (n != 4) return n == 0 ? kNothing : kNone;
        return uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
    }

    uint32_t encode(uint32_t u) {
        const unsigned char in[4] = {
            static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        unsigned char out[16];
        const size_t n = convert(&encoder_, in, sizeof in, out, sizeof out);
        return n == kFailed ? kNone : code_of_bytes(out, n);
    }

private:
    static constexpr size_t kFailed = static_cast<size_t>(-1);

    static generic_iconv_state open(const encoding_desc *from, const encoding_desc *to) {
        generic_iconv_state st{};
        st.from_enc = from;
        st.to_enc = to;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        return st;
    }

    // The bytes written by one call that converts all of the input with no
    // error and nothing non-identical, else kFailed.  Neither side keeps any
    // state between characters, so one state serves every call.
    static size_t convert(generic_iconv_state *st, const unsigned char *in, size_t len,
                          unsigned char *out, size_t room) {
        const char *i = reinterpret_cast<const char *>(in);
        char *o = reinterpret_cast<char *>(out);
        size_t left = len, out_left = room;
        const size_t r = _generic_iconv(st, &i, &left, &o, &out_left);
        return r == 0 && left == 0 ? room - out_left : kFailed;
    }

    generic_iconv_state decoder_;
    generic_iconv_state encoder_;
};

// ---------------------------------------------------------------------------
// The C library's iconv, one character a call

class Glibc {
public:
    explicit Glibc(const char *name)
        : decoder_(iconv_open("UCS-4BE", name)), encoder_(iconv_open(name, "UCS-4BE")) {
        EXPECT_NE(decoder_, reinterpret_cast<iconv_t>(-1)) << "no iconv from " << name;
        EXPECT_NE(encoder_, reinterpret_cast<iconv_t>(-1)) << "no iconv to " << name;
    }
    ~Glibc() {
        if (decoder_ != reinterpret_cast<iconv_t>(-1)) iconv_close(decoder_);
        if (encoder_ != reinterpret_cast<iconv_t>(-1)) iconv_close(encoder_);
    }
    Glibc(const Glibc &) = delete;
    Glibc &operator=(const Glibc &) = delete;

    bool usable() const {
        return decoder_ != reinterpret_cast<iconv_t>(-1) &&
               encoder_ != reinterpret_cast<iconv_t>(-1);
    }

    uint32_t decode(uint32_t code) const {
        std::vector<unsigned char> in = code_bytes(code);
        unsigned char out[16];
        const size_t n = convert(decoder_, in.data(), in.size(), out, sizeof out);
        if (n != 4) return n == 0 ? kNothing : kNone;
        return uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
    }

    uint32_t encode(uint32_t u) const {
        unsigned char in[4] = {static_cast<unsigned char>(u >> 24),
                               static_cast<unsigned char>(u >> 16),
                               static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        unsigned char out[16];
        const size_t n = convert(encoder_, in, sizeof in, out, sizeof out);
        return n == kFailed ? kNone : code_of_bytes(out, n);
    }

private:
    static constexpr size_t kFailed = static_cast<size_t>(-1);

    // A reversible conversion of the whole input with its flush: the bytes
    // written, else kFailed.
    static size_t convert(iconv_t cd, unsigned char *in, size_t len, unsigned char *out,
                          size_t room) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *i = reinterpret_cast<char *>(in);
        char *o = reinterpret_cast<char *>(out);
        size_t left = len, out_left = room;
        if (iconv(cd, &i, &left, &o, &out_left) != 0 || left != 0) return kFailed;
        if (iconv(cd, nullptr, nullptr, &o, &out_left) != 0) return kFailed;
        return room - out_left;
    }

    iconv_t decoder_;
    iconv_t encoder_;
};

// ---------------------------------------------------------------------------
// ICU, one character a call, without fallbacks

class Icu {
public:
    explicit Icu(const char *name) {
        UErrorCode err = U_ZERO_ERROR;
        cnv_ = ucnv_open(name, &err);
        EXPECT_TRUE(U_SUCCESS(err)) << "no ICU converter " << name << ": " << u_errorName(err);
        if (cnv_ == nullptr) return;
        ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv_, false);
        EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
    }
    ~Icu() {
        if (cnv_ != nullptr) ucnv_close(cnv_);
    }
    Icu(const Icu &) = delete;
    Icu &operator=(const Icu &) = delete;

    bool usable() const { return cnv_ != nullptr; }

    uint32_t decode(uint32_t code) const {
        const std::vector<unsigned char> in = code_bytes(code);
        UChar out[8];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(cnv_, out, 8, reinterpret_cast<const char *>(in.data()),
                                        static_cast<int32_t>(in.size()), &err);
        if (U_FAILURE(err)) return kNone;
        if (n == 0) return kNothing;
        int32_t at = 0;
        UChar32 c;
        U16_NEXT(out, at, n, c);
        return at == n ? static_cast<uint32_t>(c) : kNone;
    }

    uint32_t encode(uint32_t u) const {
        UChar in[2];
        int32_t len = 0;
        UBool error = false;
        U16_APPEND(in, len, 2, static_cast<UChar32>(u), error);
        (void)error;
        char out[16];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(cnv_, out, sizeof out, in, len, &err);
        if (U_FAILURE(err)) return kNone;
        return code_of_bytes(reinterpret_cast<const unsigned char *>(out), static_cast<size_t>(n));
    }

private:
    UConverter *cnv_ = nullptr;
};

// ---------------------------------------------------------------------------
// The table of differences

std::string code_text(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, code < 0x100 ? "0x%02X" : "0x%04X", static_cast<unsigned>(code));
    return buf;
}

std::string code_point_text(uint32_t u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
    return buf;
}

// The code after `code` in the order of codes().
uint32_t next_code(uint32_t code) {
    if (code < 0x100) return code + 1;
    const uint32_t trail = code & 0xFF;
    if (trail == 0x7E) return code + 2;
    if (trail == 0xFE) return (code & 0xFF00) + 0x100 + 0x40;
    return code + 1;
}

// One column of a table: the answers over the domain, and whether they are
// codes or code points.
struct Column {
    std::string title;
    const std::vector<uint32_t> *answers;
    bool are_codes;

    std::string text(uint32_t v) const {
        if (v == kNone) return "—";
        if (v == kNothing) return "nothing written";
        return are_codes ? code_text(v) : code_point_text(v);
    }
    // Whether b may follow a in a row of consecutive entries.
    bool continues(uint32_t a, uint32_t b) const {
        if (a == kNone || a == kNothing || b == kNone || b == kNothing) return a == b;
        return b == (are_codes ? next_code(a) : a + 1);
    }
};

// "| 0xA140–0xA1A0 | — | U+E4C6–U+E526 |" rows, one per run of entries that
// differ between columns[1] and columns[2], are consecutive in the domain and
// go on consecutively (or stay "—") in every column; "No differences." when
// there are none.
std::string difference_rows(const std::vector<Column> &columns) {
    const size_t n = columns[0].answers->size();
    std::ostringstream rows;
    std::string header = "|", rule = "|";
    for (const Column &c : columns) {
        header += " " + c.title + " |";
        rule += "---|";
    }
    size_t count = 0;
    auto differs = [&](size_t i) { return (*columns[1].answers)[i] != (*columns[2].answers)[i]; };
    for (size_t i = 0; i < n;) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < n && differs(end)) {
            bool go_on = true;
            for (const Column &c : columns)
                go_on = go_on && c.continues((*c.answers)[end - 1], (*c.answers)[end]);
            if (!go_on) break;
            ++end;
        }
        if (count++ == 0) rows << header << "\n" << rule << "\n";
        rows << "|";
        for (const Column &c : columns) {
            const uint32_t first = (*c.answers)[i], last = (*c.answers)[end - 1];
            std::string cell = c.text(first);
            if (end - i > 1 && first != last) cell += "–" + c.text(last);
            rows << " " << cell << " |";
        }
        rows << "\n";
        i = end;
    }
    if (count == 0) return "No differences.\n";
    return rows.str();
}

// The text of docs/chinese-code-sets.md between "<!-- differences: NAME -->"
// and the next "<!-- end of differences -->", or nothing without them.
std::optional<std::string> documented(const std::string &name) {
    std::ifstream file(ICV_SOURCE_DIR "/docs/chinese-code-sets.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string doc = text.str();
    const std::string start = "<!-- differences: " + name + " -->\n";
    const size_t from = doc.find(start);
    if (from == std::string::npos) return std::nullopt;
    const size_t body = from + start.size();
    const size_t to = doc.find("<!-- end of differences -->", body);
    if (to == std::string::npos) return std::nullopt;
    std::string block = doc.substr(body, to - body);
    // A blank line may set the table off from the markers.
    while (!block.empty() && block.front() == '\n') block.erase(0, 1);
    while (block.size() >= 2 && block.substr(block.size() - 2) == "\n\n") block.pop_back();
    return block;
}

void expect_documented(const std::string &name, const std::string &rows) {
    const std::optional<std::string> doc = documented(name);
    ASSERT_TRUE(doc) << "docs/chinese-code-sets.md has no block \"<!-- differences: " << name
                     << " -->\"; its rows are:\n"
                     << rows;
    EXPECT_EQ(*doc, rows) << "the differences " << name << " are not the documented ones";
}

// ---------------------------------------------------------------------------
// This project's answers, and GB18030's for reference

struct CodeSet {
    const char *name;
    const encoding_desc *desc;
};

const CodeSet kGbk = {"GBK", &gbk_desc};
const CodeSet kGb2312 = {"GB2312", &gb2312_desc};

const std::vector<uint32_t> &all_scalar_values() {
    static const std::vector<uint32_t> v = scalar_values(0x10FFFF);
    return v;
}
const std::vector<uint32_t> &bmp_scalar_values() {
    static const std::vector<uint32_t> v = scalar_values(0xFFFF);
    return v;
}

const std::vector<uint32_t> &gb18030_decoded() {
    static const std::vector<uint32_t> v = [] {
        Ours gb18030(&gb18030_desc);
        return answers(codes(), [&](uint32_t c) { return gb18030.decode(c); });
    }();
    return v;
}

struct OurAnswers {
    std::vector<uint32_t> decoded;  // over codes()
    std::vector<uint32_t> encoded;  // over all_scalar_values()
};

const OurAnswers &ours(const CodeSet &set) {
    static OurAnswers gbk, gb2312;
    OurAnswers &a = set.desc == &gbk_desc ? gbk : gb2312;
    if (a.decoded.empty()) {
        Ours o(set.desc);
        a.decoded = answers(codes(), [&](uint32_t c) { return o.decode(c); });
        a.encoded = answers(all_scalar_values(), [&](uint32_t u) { return o.encode(u); });
    }
    return a;
}

// Checks one peer both ways against the documented differences; `name` is
// the peer's part of the block names, `encoded_values` the values it is
// asked to encode (a prefix of all_scalar_values()).
void compare(const CodeSet &set, const std::string &name, const std::string &title,
             const std::vector<uint32_t> &decoded, const std::vector<uint32_t> &encoded,
             const std::vector<uint32_t> &encoded_values) {
    const OurAnswers &a = ours(set);
    ASSERT_EQ(decoded.size(), codes().size());
    ASSERT_EQ(encoded.size(), encoded_values.size());
    const std::vector<uint32_t> our_encoded(
        a.encoded.begin(), a.encoded.begin() + static_cast<long>(encoded_values.size()));
    // GBK's table shows GB18030's value beside: the codes GBK lacks are
    // GB18030's, and so are most of the values other converters give them.
    std::vector<Column> decode_columns = {{"code", &codes(), true},
                                          {set.name + std::string(" here"), &a.decoded, false},
                                          {title, &decoded, false}};
    if (set.desc == &gbk_desc)
        decode_columns.push_back({"GB18030 here", &gb18030_decoded(), false});
    expect_documented(name + " decode", difference_rows(decode_columns));
    expect_documented(name + " encode",
                      difference_rows({{"code point", &encoded_values, false},
                                       {set.name + std::string(" here"), &our_encoded, true},
                                       {title, &encoded, true}}));
}

void compare_glibc(const CodeSet &set, const char *peer) {
    const Glibc g(peer);
    ASSERT_TRUE(g.usable());
    compare(set, std::string("glibc ") + peer, std::string("glibc ") + peer,
            answers(codes(), [&](uint32_t c) { return g.decode(c); }),
            answers(all_scalar_values(), [&](uint32_t u) { return g.encode(u); }),
            all_scalar_values());
}

void compare_icu(const CodeSet &set, const char *peer) {
    const Icu icu(peer);
    ASSERT_TRUE(icu.usable());
    compare(set, std::string("ICU ") + peer, std::string("ICU ") + peer,
            answers(codes(), [&](uint32_t c) { return icu.decode(c); }),
            answers(all_scalar_values(), [&](uint32_t u) { return icu.encode(u); }),
            all_scalar_values());
}

// Python's codec, through tests/data/gbk_gb2312_oracle.py: the codes of
// codes() decoded, then the BMP encoded.
void compare_python(const CodeSet &set, const char *codec) {
    const std::optional<icvtest::Bytes> raw =
        icvtest::run_python_oracle("gbk_gb2312_oracle.py", codec);
    ASSERT_TRUE(raw) << "no oracle to check against";
    const std::vector<uint32_t> words = icvtest::be_words(*raw);
    ASSERT_EQ(words.size(), codes().size() + bmp_scalar_values().size());
    const auto split = words.begin() + static_cast<long>(codes().size());
    compare(set, std::string("Python ") + codec, std::string("Python ") + codec,
            std::vector<uint32_t>(words.begin(), split), std::vector<uint32_t>(split, words.end()),
            bmp_scalar_values());
}

TEST(ChineseCodeSetsAgainstPython, Gbk) { compare_python(kGbk, "gbk"); }
TEST(ChineseCodeSetsAgainstPython, Gb2312) { compare_python(kGb2312, "gb2312"); }
TEST(ChineseCodeSetsAgainstGlibc, Gbk) { compare_glibc(kGbk, "GBK"); }
TEST(ChineseCodeSetsAgainstGlibc, Cp936) { compare_glibc(kGbk, "CP936"); }
TEST(ChineseCodeSetsAgainstGlibc, EucCn) { compare_glibc(kGb2312, "EUC-CN"); }
TEST(ChineseCodeSetsAgainstIcu, Windows936) { compare_icu(kGbk, "windows-936-2000"); }
TEST(ChineseCodeSetsAgainstIcu, Ibm1383) { compare_icu(kGb2312, "ibm-1383"); }

}  // namespace
