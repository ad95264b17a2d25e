// SPDX-License-Identifier: MIT
// Property: under the policies that let a run go on past bad input (-c,
// --illegal=replace, --illegal=hex), icvconv writes exactly what one
// conversion of the whole input through libicv writes, and counts the same
// characters that the target cannot hold, however its reads cut the input.
// The inputs mix characters of every size with sequences cut short, stray
// bytes and characters the target cannot hold, in every source form.
#include <cerrno>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "icv/icv.h"
#include "icv/icv_module.h"
#include "tests/support/random.h"

namespace icvtest {
namespace {

enum class Form { utf8, utf16be, utf16le, utf32be, utf32le, gb };

struct SourceForm {
    const char *name;
    Form form;
    const char *mark;  // byte-order mark that may start the text, or null
};

const SourceForm kSources[] = {
    {"UTF-8", Form::utf8, nullptr},
    {"UTF-16", Form::utf16be, nullptr},
    {"UTF-16", Form::utf16le, "\xFF\xFE"},
    {"UTF-16BE", Form::utf16be, nullptr},
    {"UTF-16LE", Form::utf16le, nullptr},
    {"UTF-32", Form::utf32be, nullptr},
    {"UTF-32", Form::utf32le, "\xFF\xFE\x00\x00"},
    {"UTF-32BE", Form::utf32be, nullptr},
    {"UTF-32LE", Form::utf32le, nullptr},
    {"UCS-4BE", Form::utf32be, nullptr},
    {"GB18030", Form::gb, nullptr},
    {"GB18030-2022", Form::gb, nullptr},
};

struct Policy {
    std::vector<std::string> args;
    int flags;
};

const Policy kPolicies[] = {
    {{"-c"}, FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD},
    {{"--illegal=replace", "--unmappable=replace"}, FLAG_ILLEGAL_REPLACE},
    {{"--illegal=hex", "--unmappable=hex"}, FLAG_ILLEGAL_HEX | FLAG_NON_ID_HEX},
};

void put_unit(std::string &out, uint32_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (big ? bytes - 1 - i : i);
        out.push_back(static_cast<char>(v >> shift & 0xFF));
    }
}

// One code point in a Unicode form (GB forms are encoded through libicv).
std::string encode(uint32_t cp, Form form) {
    std::string out;
    switch (form) {
    case Form::utf8:
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        break;
    case Form::utf16be:
    case Form::utf16le:
        if (cp < 0x10000) {
            put_unit(out, cp, 2, form == Form::utf16be);
        } else {
            put_unit(out, 0xD800 + ((cp - 0x10000) >> 10), 2, form == Form::utf16be);
            put_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), 2, form == Form::utf16be);
        }
        break;
    case Form::utf32be:
    case Form::utf32le: put_unit(out, cp, 4, form == Form::utf32be); break;
    case Form::gb: break;
    }
    return out;
}

// Converts with libicv in one call and a flush.  Returns the error of the
// call (0, or EINVAL for an incomplete last character) and fills out, count
// (on success) and read.
int convert_whole(const std::string &to, const std::string &from, int flags, const std::string &in,
                  std::string &out, size_t &count, size_t &read) {
    icv_t cd = icv_open(to.c_str(), from.c_str(), flags);
    if (cd == reinterpret_cast<icv_t>(-1)) throw std::runtime_error(icv_last_error());
    std::string buffer(in.size() * 48 + 256, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t ileft = in.size();
    char *op = buffer.data();
    size_t oleft = buffer.size();
    size_t r = icv_convert(cd, &ip, &ileft, &op, &oleft);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    if (icv_convert(cd, nullptr, nullptr, &op, &oleft) == static_cast<size_t>(-1))
        throw std::runtime_error("flush failed");
    icv_close(cd);
    if (err != 0 && err != EINVAL)
        throw std::runtime_error("conversion failed: " + std::to_string(err));
    count = err == 0 ? r : 0;
    read = in.size() - ileft;
    out.assign(buffer.data(), buffer.size() - oleft);
    return err;
}

// The characters converted non-identically in in, from one conversion of
// it: where the input ends inside a character, the call that says so gives
// no count, so the input is shortened to where that call stopped until a
// call takes it whole (what it drops on the way is illegal input).
size_t reference_count(const std::string &to, const std::string &from, int flags, std::string in) {
    for (;;) {
        std::string out;
        size_t count = 0, read = 0;
        if (convert_whole(to, from, flags, in, out, count, read) == 0) return count;
        in.resize(read);
    }
}

std::string encode_gb(const std::string &to_gb, const std::vector<uint32_t> &cps) {
    std::string ucs4;
    for (uint32_t cp : cps) put_unit(ucs4, cp, 4, true);
    std::string out;
    size_t count = 0, read = 0;
    if (convert_whole(to_gb, "UCS-4BE", 0, ucs4, out, count, read) != 0)
        throw std::runtime_error("cannot encode the test text");
    return out;
}

// A random text of the form: characters of every length (the GB18030
// 2000 edition gets none beyond the BMP), some the target cannot hold, and,
// between them, sequences cut short and bytes that cannot start one.
std::string random_text(const SourceForm &source, Random &rnd) {
    const bool bmp_only = std::string(source.name) == "GB18030";
    auto random_cp = [&]() -> uint32_t {
        switch (rnd.pick(6)) {
        case 0: return rnd.between(0x21, 0x7E);
        case 1: return rnd.between(0xA0, 0x7FF);
        case 2: return rnd.between(0x4E00, 0x9FA5);
        case 3: return rnd.between(0xE000, 0xFFFD);
        case 4: return bmp_only ? 0x20AC : rnd.between(0x10000, 0x10FFFF);
        default: return bmp_only ? 0x3000 : 0x20000 + rnd.pick(0x100);
        }
    };
    std::string text = source.mark != nullptr && rnd.pick(2) == 0
                           ? std::string(source.mark, source.form == Form::utf16le ? 2 : 4)
                           : std::string();
    const size_t pieces = 1 + rnd.pick(60);
    if (source.form == Form::gb) {
        std::vector<uint32_t> cps;
        for (size_t i = 0; i < pieces; ++i) cps.push_back(random_cp());
        const std::string whole = encode_gb(source.name, cps);
        // Cuts and stray bytes at random places of the encoded text.
        static const unsigned char kStray[] = {0x80, 0x81, 0x84, 0x90, 0xE3, 0xFE, 0xFF, 0x30};
        for (size_t i = 0; i < whole.size(); ++i) {
            if (rnd.pick(12) == 0)
                text.push_back(static_cast<char>(kStray[rnd.pick(sizeof kStray)]));
            text.push_back(whole[i]);
        }
        if (rnd.pick(2) == 0) text.push_back(static_cast<char>(0x81 + rnd.pick(4)));
        return text;
    }
    for (size_t i = 0; i < pieces; ++i) {
        std::string c = encode(random_cp(), source.form);
        switch (rnd.pick(8)) {
        case 0: c.resize(1 + rnd.pick(static_cast<uint32_t>(c.size()))); break;  // cut short
        case 1:
            c = std::string(1,
                            static_cast<char>("\x80\xBF\xC3\xE4\xF0\xF4\xFF\xD8\xDC"[rnd.pick(9)]));
            break;
        case 2:
            // A lone surrogate, or (UCS-4BE) a value beyond Unicode.
            if (source.form == Form::utf8)
                c = "\xED\xA0\x80";
            else if (std::string(source.name) == "UCS-4BE")
                put_unit(c = "", 0x110000 + rnd.pick(1000), 4, true);
            else
                put_unit(c = "", 0xD800 + rnd.pick(0x800),
                         source.form == Form::utf32be || source.form == Form::utf32le ? 4 : 2,
                         source.form == Form::utf16be || source.form == Form::utf32be);
            break;
        default: break;
        }
        text += c;
    }
    return text;
}

// "3 characters had no GB18030 form": the count of the summary line, 0 when
// there is none.
size_t summary_count(const std::string &err) {
    static const std::regex kSummary(": ([0-9]+) characters? had no ");
    std::smatch m;
    return std::regex_search(err, m, kSummary) ? std::stoul(m[1]) : 0;
}

class CutSequenceProperty : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        // Set once, before the first open of this process.
        static const int set = icv_set_module_dir(kModuleDir.c_str());
        ASSERT_EQ(set, 0);
    }
};

TEST_F(CutSequenceProperty, ChunkedOutputEqualsOneWholeConversion) {
    Random rnd(20260);
    int runs = 0;
    for (const SourceForm &source : kSources) {
        const bool gb = source.form == Form::gb;
        const std::vector<std::string> targets =
            gb ? std::vector<std::string>{"UTF-8", "UTF-16"}
               : std::vector<std::string>{"GB18030", "GB18030-2022"};
        for (const std::string &to : targets) {
            for (const Policy &policy : kPolicies) {
                for (int trial = 0; trial < 12; ++trial) {
                    const std::string text = random_text(source, rnd);
                    write_file(dir_ / "in", text);
                    std::string expected;
                    size_t count = 0, read = 0;
                    const int err =
                        convert_whole(to, source.name, policy.flags, text, expected, count, read);
                    int status = 0;
                    if (err == EINVAL) {
                        // The incomplete last character: dropped under -c,
                        // replaced under replace, an error under hex.
                        if (policy.flags & FLAG_ILLEGAL_REPLACE) {
                            std::string tail(64, '\0');
                            size_t inlen = text.size() - read, outlen = tail.size();
                            ASSERT_GE(
                                icv_convert_string(to.c_str(), source.name, text.data() + read,
                                                   &inlen, tail.data(), &outlen,
                                                   FLAG_ILLEGAL_REPLACE | FLAG_SKIP_NUL),
                                0);
                            expected.append(tail.data(), tail.size() - outlen);
                        } else if (policy.flags & FLAG_ILLEGAL_HEX) {
                            status = 1;
                        }
                    }
                    const size_t expected_count =
                        reference_count(to, source.name, policy.flags, text);
                    const std::string sizes =
                        "--buffer-size=" + std::to_string(1 + rnd.pick(trial < 6 ? 9 : 300)) + "," +
                        std::to_string(1 + rnd.pick(trial % 2 ? 7 : 500));
                    std::vector<std::string> args = {"-f", source.name, "-t", to, sizes};
                    args.insert(args.end(), policy.args.begin(), policy.args.end());
                    args.push_back((dir_ / "in").string());
                    RunResult r = icvconv(args);
                    const std::string what =
                        std::string(source.name) + (source.mark ? " (marked)" : "") + " -> " + to +
                        " " + policy.args[0] + " " + sizes + " trial " + std::to_string(trial);
                    ASSERT_EQ(r.status, status) << what << ": " << r.err;
                    ASSERT_TRUE(r.out == expected)
                        << what << ": " << r.out.size() << " bytes, expected " << expected.size();
                    if (status == 0) {
                        EXPECT_EQ(summary_count(r.err), expected_count) << what << ": " << r.err;
                    }
                    ++runs;
                }
            }
        }
    }
    EXPECT_GT(runs, 0);
}

// The cases of the report: a lead byte cut short by another, at the end of
// the input and at the end of a 64 KiB read.
TEST_F(CutSequenceProperty, CutLeadBeforeAnotherLead) {
    RunResult tiny = icvconv({"-f", "UTF-8", "-t", "GB18030", "-c"}, std::string("\xC3\xC3"));
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_EQ(tiny.out, "");

    const std::string big = std::string(65534, 'a') + "\xE4\xE4" + std::string(100, 'b');
    write_file(dir_ / "big", big);
    RunResult r = icvconv({"-f", "UTF-8", "-t", "GB18030", "-c", "-o", (dir_ / "out").string(),
                           (dir_ / "big").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "out"), std::string(65534, 'a') + std::string(100, 'b'));

    // A high surrogate cut short by the next unit, in both byte orders.
    RunResult le = icvconv({"-f", "UTF-16LE", "-t", "GB18030", "-c"},
                           std::string("\x00\xD8\x41\x00\x00\xD8", 6));
    EXPECT_EQ(le.status, 0) << le.err;
    EXPECT_EQ(le.out, "A");
}

}  // namespace
}  // namespace icvtest
