// SPDX-License-Identifier: MIT
// icvconv run as a process: conversions, policies, errors and options.
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

// "IL--XX" as UCS-4BE text, one escape per byte.
std::string il_escapes(const std::string &bytes) {
    // The loop variable must stay unsigned char: with a signed char, a byte such as 0x80 would be
    // negative and b >> 4 would index outside the table. For 0x80 the two halves are 8 and 0,
    // which gives "IL--80".
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) text += std::string("IL--") + digits[b >> 4] + digits[b & 15];
    return ucs4be_ascii(text);
}

// Gives the tests their own suite name, and is the shared base of the parameterized fixtures
// below, PolicyTest and HexRoundTrip.
class IcvconvTest : public ScratchDirTest {};

TEST_F(IcvconvTest, ConvertsTheSampleAndBack) {
    fs::path sample = kSampleDir / "sample.gb18030.txt";
    // The expected text comes from the UTF-8 copy of the sample, so the two sample files must
    // change together.
    std::string expected = ucs4be(decode_utf8(read_file(kSampleDir / "sample.utf8.txt")));

    // No -f or -t is passed, yet the result is checked as GB18030 turned into UCS-4BE. Most tests
    // that call icvconv() lean on this pair; those that call run_process() pass the code sets
    // themselves.
    RunResult forward = icvconv({sample.string()});
    ASSERT_EQ(forward.status, 0) << forward.err;
    EXPECT_EQ(forward.err, "");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts in full, as EXPECT_EQ
    // would.
    EXPECT_TRUE(forward.out == expected) << "UCS-4BE output differs from the UTF-8 source";

    RunResult back = icvconv({"-f", "UCS-4BE", "-t", "GB18030"}, forward.out);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == read_file(sample));
}

TEST_F(IcvconvTest, ReadsStandardInputAndConcatenatesFiles) {
    write_file(dir_ / "a", "a\xB0\xA1");
    write_file(dir_ / "b", "b");
    // Standard input holds a single hyphen and is named between the two files, so the "-" in the
    // expected output is its content and also proves the order of the arguments is kept.
    RunResult r = icvconv({(dir_ / "a").string(), "-", (dir_ / "b").string()}, std::string("-"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ucs4be(U"a\u554A-b"));
}

TEST_F(IcvconvTest, CodeSetNamesIgnoreCase) {
    // Mixes a short option with a separate argument and a long one with "=", so both spellings get
    // a lower-case name.
    RunResult r = icvconv({"-f", "gb18030", "--to-code=ucs-4be"}, std::string("A"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ucs4be(U"A"));
}

// Input with a stray byte, a lead byte followed by a space, and a well-formed
// four-byte code that has no Unicode value.
const std::string kIllegalInput =
    "A\x80"
    "B\x81 C\x90\x30\x81\x30"
    "D";

// One policy and the output it must give for kIllegalInput. The options must not be empty, as
// PrintTo and the test name generator both read the first one.
struct PolicyCase {
    std::vector<std::string> options;
    std::string expected_out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PolicyCase. Without it a failing case would be shown as raw bytes of the struct.
void PrintTo(const PolicyCase &c, std::ostream *os) { *os << c.options.front(); }

class PolicyTest : public IcvconvTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PolicyTest, HandlesIllegalInput) {
    RunResult r = icvconv(GetParam().options, kIllegalInput);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A bad sequence is handled as a unit. The space after 0x81 goes with its lead byte, and the
    // four bytes 90 30 81 30 go together, so seven bad bytes become three question marks under
    // replace, but seven escapes under hex.
    EXPECT_EQ(r.out, GetParam().expected_out);
}

// GoogleTest wants unique suffixes made of letters, digits and underscores, hence the generator at
// the end. Two cases with the same first option would clash.
INSTANTIATE_TEST_SUITE_P(
    Policies, PolicyTest,
    ::testing::Values(PolicyCase{{"-c"}, ucs4be_ascii("ABCD")},
                      PolicyCase{{"--illegal=discard"}, ucs4be_ascii("ABCD")},
                      PolicyCase{{"--illegal=replace"}, ucs4be_ascii("A?B?C?D")},
                      PolicyCase{{"--illegal=hex"},
                                 ucs4be_ascii("A") + il_escapes("\x80") + ucs4be_ascii("B") +
                                     il_escapes("\x81 ") + ucs4be_ascii("C") +
                                     il_escapes("\x90\x30\x81\x30") + ucs4be_ascii("D")}),
    [](const ::testing::TestParamInfo<PolicyCase> &info) {
        // "-c" -> c, "--illegal=replace" -> illegal_replace
        std::string name;
        // Leading hyphens are dropped because the name is still empty then, and a later run of
        // punctuation adds one underscore, as the last character is checked first.
        for (char ch : info.param.options.front())
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        return name;
    });

TEST_F(IcvconvTest, StopsAtIllegalInputAfterWritingWhatCameBefore) {
    write_file(dir_ / "in.txt", kIllegalInput);
    RunResult r = icvconv({(dir_ / "in.txt").string()});
    EXPECT_EQ(r.status, 1);
    // Only "A" precedes the stray 0x80, and it must be written even though the run fails.
    // Positions are byte offsets from zero, so the 0x80 is at 1.
    EXPECT_EQ(r.out, ucs4be_ascii("A"));
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "in.txt").string() +
                         ": illegal input sequence at position 1\n");

    // Replacing the leading "A" by "xy" moves the stray byte to offset 2, so a fixed position in
    // the message would be noticed. Naming the stop policy must act like giving no policy at all.
    RunResult explicit_stop = icvconv({"--illegal=stop"}, "xy" + kIllegalInput.substr(1));
    EXPECT_EQ(explicit_stop.status, 1);
    EXPECT_EQ(explicit_stop.out, ucs4be_ascii("xy"));
    EXPECT_EQ(explicit_stop.err,
              "icvconv: (standard input): illegal input sequence at position 2\n");
}

// A code that GBK or GB2312 lacks and a wider code set reads: the message
// names its character there and the code set to try; a code none reads gets
// no hint.
TEST_F(IcvconvTest, IllegalCodeUnderGbkNamesTheWiderCodeSetThatReadsIt) {
    // The hint names one code set even where several would do: 0x8140 under EUC-CN leads to GBK,
    // not to GB18030. The 2022 edition is named just for 0x95328236, which plain GB18030 refuses.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        // The part of the message after "illegal input sequence ". It is compared to the end of
        // the line, so a case without a hint fails if one appears.
        std::string err;
    } cases[] = {
        {{"-f", "GBK"}, "A\xA2\xE3", "at position 1 (0xA2E3 is U+20AC in GB18030; try -f GB18030)"},
        {{"-f", "cp936"},
         "\xFE\x50",
         "at position 0 (0xFE50 is U+2E81 in GB18030; try -f GB18030)"},
        {{"-f", "GBK"},
         "\x81\x30\x81\x30",
         "at position 0 (0x81308130 is U+0080 in GB18030; try -f GB18030)"},
        {{"-f", "GBK"},
         "\x95\x32\x82\x36",
         "at position 0 (0x95328236 is U+20000 in GB18030-2022; try -f GB18030-2022)"},
        {{"-f", "EUC-CN"}, "\x81\x40", "at position 0 (0x8140 is U+4E02 in GBK; try -f GBK)"},
        {{"-f", "GB2312"}, "\x80", "at position 0 (0x80 is U+20AC in GBK; try -f GBK)"},
        {{"-f", "GBK"}, "\xFF", "at position 0"},
        {{"-f", "GBK"}, "\x81\x7F", "at position 0"},
    };
    for (const Case &c : cases) {
        RunResult r = icvconv(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "icvconv: (standard input): illegal input sequence " + c.err + "\n");
    }
}

// A four-byte code that only the 2022 edition maps is illegal under GB18030,
// and the message names the character and the code set that carries it;
// other illegal codes, and other source code sets, get no hint.
TEST_F(IcvconvTest, IllegalSupplementaryCodeUnderGb18030NamesTheEditionThatMapsIt) {
    // Four-byte codes from 0x90308130 on count up from U+10000, with steps of 12600, 1260, 10 and
    // 1 for the four bytes. For 95 32 82 36 that is 5*12600 + 2*1260 + 1*10 + 6 = 65536, hence
    // U+20000. E3 32 9A 35 gives 1048575, hence U+10FFFF, and the next code is already too high
    // for a hint.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{"-t", "UTF-8"}, "A\x95\x32\x82\x36", "at position 1 (U+20000 needs GB18030-2022)"},
        {{"-f", "gb-18030"}, "\x90\x30\x81\x30", "at position 0 (U+10000 needs GB18030-2022)"},
        {{}, "\xE3\x32\x9A\x35", "at position 0 (U+10FFFF needs GB18030-2022)"},
        {{}, "\xE3\x32\x9A\x36", "at position 0"},  // past U+10FFFF
        {{}, "\x84\x31\xA5\x30", "at position 0"},  // between the BMP and U+10000
        {{}, "\xFF", "at position 0"},
        {{"-f", "UTF-8", "-t", "GB18030"}, "\x95\x32\x82\x36", "at position 0"},  // not GB18030
    };
    for (const Case &c : cases) {
        RunResult r = icvconv(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "icvconv: (standard input): illegal input sequence " + c.err + "\n");
    }
    // The 2022 edition, also by its alias, converts it.
    for (const std::string name : {"GB18030-2022", "CP54936"}) {
        // The same four bytes that fail in the first case above. F0 A0 80 80 is U+20000 in UTF-8.
        RunResult r = icvconv({"-f", name, "-t", "UTF-8"}, "\x95\x32\x82\x36");
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "\xF0\xA0\x80\x80") << name;
    }
}

TEST_F(IcvconvTest, PositionOfIllegalInputCountsFromTheStartOfItsFile) {
    // The bad byte lies far behind many buffer refills, in the second file.
    std::string text = gb18030_text(100000, 7);
    // Two good bytes in an earlier file: a counter that ran on across files would report a
    // position two too high.
    write_file(dir_ / "good", "ok");
    write_file(dir_ / "bad", text + "\xFF" + "tail");
    // Buffers this small, with sizes that are not multiples of two or four, make multibyte
    // characters fall across the refills.
    RunResult r = icvconv({"--buffer-size=7,5", (dir_ / "good").string(), (dir_ / "bad").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "bad").string() +
                         ": illegal input sequence at position " + std::to_string(text.size()) +
                         "\n");
    // Everything before the bad byte must still come out, and the piecewise result must equal that
    // of a single call over the same text.
    EXPECT_TRUE(r.out == ucs4be_ascii("ok") + convert_in_one_call("GB18030", "UCS-4BE", 0, text));
}

TEST_F(IcvconvTest, IncompleteCharacterAtTheEnd) {
    // 0x81 0x30 could still become a valid code, so this is reported as incomplete rather than
    // illegal, at offset 2 where the character starts.
    const std::string input = "AB\x81\x30";  // the first half of a four-byte code
    RunResult stop = icvconv({}, input);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out, ucs4be_ascii("AB"));
    EXPECT_EQ(stop.err,
              "icvconv: (standard input): incomplete character at end of input at position 2\n");

    // Hex does not rescue a cut-off character: the run still fails, and no escapes are written for
    // its bytes. HexRoundTrip depends on this, as its texts must not end in the middle of a
    // character.
    RunResult hex = icvconv({"--illegal=hex"}, input);
    EXPECT_EQ(hex.status, 1);
    EXPECT_EQ(hex.out, ucs4be_ascii("AB"));

    RunResult discard = icvconv({"-c"}, input);
    EXPECT_EQ(discard.status, 0) << discard.err;
    EXPECT_EQ(discard.out, ucs4be_ascii("AB"));

    // The two leftover bytes count as one character and give one question mark.
    RunResult replace = icvconv({"--illegal=replace"}, input);
    EXPECT_EQ(replace.status, 0) << replace.err;
    EXPECT_EQ(replace.out, ucs4be_ascii("AB?"));
}

// Bytes written as escapes and restored come back, stray bytes included;
// without restoring, the escapes stay text.
struct RoundTripCase {
    // Also used unchanged as the test name suffix, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    // A function rather than a string, so that the text is built when the test runs and not during
    // static initialization, when the sample file would have to be read.
    std::string (*text)();
};

// The sample up to where it shows escapes itself (they would be restored),
// with stray bytes at a few places, some inside multibyte characters.
std::string sample_with_stray_bytes() {
    std::string sample = read_file(kSampleDir / "sample.gb18030.txt");
    // The marker must exist in the sample: find would otherwise return npos and resize would
    // throw.
    sample.resize(sample.find("IL--"));
    // Built by appending: g++ 12 at -O3 misreads the same inserts as overlapping copies.
    std::string text;
    // The pieces 0-99, 100-499, 500-898 and 899 to the end hold each byte of the shortened sample
    // once, in order, with nine stray bytes between them. The sample must keep at least 899 bytes
    // before its first escape, or the last append throws.
    text.append(sample, 0, 100).append("\x80");
    text.append(sample, 100, 400).append("\xFF\xFF");
    text.append(sample, 500, 399).append("\x81 \x90\x30\x81\x30");
    text.append(sample, 899);
    return text;
}

// The size and the second argument matter beyond the amount of data: a text that happened to end
// in half a character would make the hex conversion exit with 1 and fail the test.
std::string megabyte_of_random_bytes() { return random_bytes(1u << 20, 7); }

void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class HexRoundTrip : public IcvconvTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(HexRoundTrip, EscapedBytesComeBack) {
    const std::string original = GetParam().text();
    // Guards against a source text that came out empty or nearly so, for which the round trip
    // would prove little.
    ASSERT_GT(original.size(), 1000u);
    write_file(dir_ / "original", original);
    RunOptions slow;
    // Each escaped byte grows to six characters, which is 24 bytes in UCS-4BE, so the megabyte of
    // random bytes becomes a far larger file to write and read back.
    slow.timeout = std::chrono::seconds(120);

    RunResult forward = icvconv({"--illegal=hex", (dir_ / "original").string()}, slow);
    ASSERT_EQ(forward.status, 0) << forward;
    write_file(dir_ / "escaped.ucs4", forward.out);

    // The escapes have to become raw bytes again, not characters. Only the "il" form is restored,
    // as that is the form --illegal=hex writes.
    RunResult back = icvconv(
        {"-f", "UCS-4BE", "-t", "GB18030", "--restore-hex=il", (dir_ / "escaped.ucs4").string()},
        slow);
    ASSERT_EQ(back.status, 0) << back;
    EXPECT_TRUE(back.out == original) << "round trip differs";

    RunResult plain =
        icvconv({"-f", "UCS-4BE", "-t", "GB18030", (dir_ / "escaped.ucs4").string()}, slow);
    ASSERT_EQ(plain.status, 0) << plain;
    // 0xFF cannot be part of a GB18030 character, so where the original holds one, its escape must
    // still be readable as text in this output.
    EXPECT_NE(plain.out.find("IL--FF"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexRoundTrip,
    ::testing::Values(RoundTripCase{"SampleWithStrayBytes", sample_with_stray_bytes},
                      RoundTripCase{"MegabyteOfRandomBytes", megabyte_of_random_bytes}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

TEST_F(IcvconvTest, RestoresOnlyTheChosenEscapes) {
    // Holds one escape of each kind: 0x41 is "A" and 0x42 is "B", so the output shows at once
    // which kind was restored.
    const std::string input = ucs4be_ascii("IL--41NI--42");
    struct Case {
        const char *which;
        std::string expected;
    } cases[] = {{"il", "ANI--42"}, {"ni", "IL--41B"}, {"all", "AB"}, {"none", "IL--41NI--42"}};
    for (const Case &c : cases) {
        RunResult r = icvconv(
            {"-f", "UCS-4BE", "-t", "GB18030", std::string("--restore-hex=") + c.which}, input);
        EXPECT_EQ(r.status, 0) << c.which << ": " << r.err;
        EXPECT_EQ(r.out, c.expected) << c.which;
    }
}

// What each edition of GB18030 is, as -l and --help tell it.
const std::string kOldEdition = "GB18030: GB 18030-2000, the Basic Multilingual Plane only\n";
const std::string kNewEdition = "GB18030-2022: GB 18030-2022, all of Unicode (alias CP54936)\n";
// Relies on the two strings above being initialized first, which holds because they are defined
// earlier in the same file.
const std::string kBothEditions = kOldEdition + kNewEdition;

// Every code set of the build, with its aliases, in the order -l lists them.
const std::string kCodesets[] = {
    "GB18030 (GB-18030)",
    "GB18030-2022 (CP54936, GB-18030-2022)",
    "GB2312 (EUC-CN, EUCCN, CSGB2312, CN-GB)",
    "GBK (CP936, MS936, WINDOWS-936)",
    "UCS-4BE (UCS-4, UCS4, UCS4BE)",
    "UTF-16 (UTF16)",
    "UTF-16BE (UTF16BE)",
    "UTF-16LE (UTF16LE)",
    "UTF-32 (UTF32)",
    "UTF-32BE (UTF32BE)",
    "UTF-32LE (UTF32LE)",
    "UTF-8 (UTF8)",
};

TEST_F(IcvconvTest, ListsTheConversionsOfTheModuleDirectory) {
    // -f and -t as given, none by default: they choose what -l lists.
    auto list = [](const std::vector<std::string> &args) { return run_process(kIcvconv, args); };
    // Every pair converts: the code sets, a line each, not a line per pair.
    RunResult r = list({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string every = "Each of these code sets converts into each, itself included:\n";
    for (const std::string &c : kCodesets) every += "  " + c + "\n";
    // The whole output is compared, so a build that adds, drops or reorders a code set must change
    // kCodesets as well as the names below.
    EXPECT_EQ(r.out, every + "\n" + kBothEditions);

    // With -f or -t, what converts from or into that code set, under any of
    // its names.
    const std::string names =
        "GB18030, GB18030-2022, GB2312, GBK, UCS-4BE, UTF-16, UTF-16BE, UTF-16LE, UTF-32, "
        "UTF-32BE, "
        "UTF-32LE, UTF-8";
    // The option is given an alias, but the output shows the main name with its aliases. The far
    // side of the arrow lists main names alone.
    RunResult from = list({"-l", "-f", "cp936"});
    EXPECT_EQ(from.status, 0) << from.err;
    EXPECT_EQ(from.out, "GBK (CP936, MS936, WINDOWS-936) -> " + names + "\n\n" + kBothEditions);
    RunResult into = list({"-l", "-t", "utf8"});
    EXPECT_EQ(into.out, names + " -> UTF-8 (UTF8)\n\n" + kBothEditions);
    RunResult pair = list({"-l", "-f", "GBK", "-t", "UTF-8"});
    // The notes on the editions are gone because neither side is a GB18030 code set. With several
    // names on the far side, as above, both notes follow.
    EXPECT_EQ(pair.out, "GBK (CP936, MS936, WINDOWS-936) -> UTF-8\n");
    RunResult none = list({"-l", "-f", "GBK", "-t", "BIG5"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "icvconv: no conversion from GBK to BIG5 in " + kModuleDir.string() + "\n");

    // Only well-named module files count.
    fs::copy_file(kModuleDir / "GB18030@UCS-4BE.so", dir_ / "GB18030@UCS-4BE.so");
    write_file(dir_ / "README", "");
    write_file(dir_ / "bad name@X.so", "");
    fs::create_directory(dir_ / "A@B.so");
    RunResult own = list({"--list", "--module-dir", dir_.string()});
    EXPECT_EQ(own.status, 0) << own.err;
    // Just the old edition is described here, as the new one has no module in this directory.
    EXPECT_EQ(own.out, "GB18030 (GB-18030) -> UCS-4BE\n\n" + kOldEdition);

    // A module under an alias is the same conversion, listed once.
    fs::copy_file(kModuleDir / "GB18030@UCS-4BE.so", dir_ / "GB18030@UCS-4.so");
    RunResult aliased = list({"--list", "--module-dir", dir_.string()});
    // UCS-4 is an alias of UCS-4BE, so the second file must change nothing in the listing.
    EXPECT_EQ(aliased.out, own.out);

    // An empty directory is an error of its own, told apart from a directory whose modules lack
    // the wanted pair.
    fs::create_directory(dir_ / "empty");
    RunResult empty = list({"-l", "--module-dir=" + (dir_ / "empty").string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "icvconv: no conversion modules in " + (dir_ / "empty").string() + "\n");
}

TEST_F(IcvconvTest, UsageErrorsExitWithTwoAndAHint) {
    // Wrong usage exits with 2, while failed conversions and missing modules exit with 1.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"-f"}, "option '-f' requires an argument"},
        {{"--to-code"}, "option '--to-code' requires an argument"},
        {{"--progress=yes"}, "option '--progress' takes no argument"},
        {{"--illegal=ignore"},
         "invalid argument 'ignore' for --illegal (stop, discard, replace or hex)"},
        {{"--restore-hex=xx"}, "invalid argument 'xx' for --restore-hex (il, ni, all or none)"},
        {{"-c", "--illegal=replace"}, "-c conflicts with --illegal=replace"},
        {{"--buffer-size=0"}, "invalid buffer size '0'"},
        {{"-o", ""}, "empty output file name"},
    };
    for (const Case &c : cases) {
        RunResult r = icvconv(c.args, std::string("A"));
        EXPECT_EQ(r.status, 2) << c.message;
        // Input was waiting, so empty output shows that the options were rejected before it was
        // converted.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "icvconv: " + c.message + "\n" + kUsageHint);
    }
}

// Every name of the Unicode forms, in any case, reaches its module; "A" and
// U+554A in each form.
TEST_F(IcvconvTest, EveryUnicodeNameAndAliasConverts) {
    const std::string gb = "A\xB0\xA1";
    // The length is given because the constructor would otherwise stop at the first zero byte. In
    // "\0A" the octal escape ends before the "A", so this is 00 41 55 4A, four bytes.
    const std::string be16 = std::string("\0A\x55\x4A", 4);
    const std::string le16 = std::string("A\0\x4A\x55", 4);
    const std::string be32 = std::string("\0\0\0A\0\0\x55\x4A", 8);
    const std::string le32 = std::string("A\0\0\0\x4A\x55\0\0", 8);
    struct Case {
        // Spellings that must all lead to the same module, both as target and as source.
        std::vector<std::string> names;
        std::string text;
    } cases[] = {
        {{"UTF-8", "utf8", "Utf-8", "UTF8"}, "A\xE5\x95\x8A"},
        {{"UTF-16BE", "utf16be"}, be16},
        {{"UTF-16LE", "UTF16LE", "utf-16le"}, le16},
        {{"UTF-16", "utf16"}, std::string("\xFE\xFF", 2) + be16},
        {{"UTF-32BE", "UTF32BE"}, be32},
        {{"UTF-32LE", "utf32le"}, le32},
        {{"UTF-32", "UTF32"}, std::string("\0\0\xFE\xFF", 4) + be32},
        {{"UCS-4BE", "UCS-4", "ucs4", "UCS4BE"}, be32},
    };
    // The forms without a byte order in their name write a byte order mark and then big-endian
    // text: UTF-16 gives FE FF 00 41 55 4A. Reading that back must consume the mark, since the
    // result has to equal gb with no extra character.
    for (const Case &c : cases) {
        for (const std::string &name : c.names) {
            SCOPED_TRACE(name);
            RunResult to = icvconv({"-t", name}, gb);
            EXPECT_EQ(to.status, 0) << to.err;
            EXPECT_EQ(to.out, c.text);
            RunResult from = icvconv({"-f", name, "-t", "gb-18030"}, c.text);
            EXPECT_EQ(from.status, 0) << from.err;
            EXPECT_EQ(from.out, gb);
        }
    }
}

// An unknown name: the closest known one on its side, and the known ones.
TEST_F(IcvconvTest, UnknownNameSuggestsTheClosestKnownOne) {
    std::string every;
    for (const std::string &c : kCodesets) every += (every.empty() ? "" : ", ") + c;
    // The two lists are equal because every code set here converts into every other. They are kept
    // apart since the message names targets or sources depending on which side is unknown.
    const std::string targets = every, sources = every;
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string module;  // the file looked for, named after the message
    } cases[] = {
        {{"-t", "UTF-9"},
         "no conversion from GB18030 to UTF-9 (did you mean UTF-8?); known targets: " + targets,
         "GB18030@UTF-9.so"},
        {{"-t", "utf9"},
         "no conversion from GB18030 to utf9 (did you mean UTF-8?); known targets: " + targets,
         "GB18030@utf9.so"},
        {{"-t", "UTF-16BF"},
         "no conversion from GB18030 to UTF-16BF (did you mean UTF-16BE?); known targets: " +
             targets,
         "GB18030@UTF-16BF.so"},
        {{"-f", "GB1803", "-t", "UTF-8"},
         "no conversion from GB1803 to UTF-8 (did you mean GB18030?); known sources: " + sources,
         "GB1803@UTF-8.so"},
        {{"-t", "LATIN1"},
         "no conversion from GB18030 to LATIN1; known targets: " + targets,
         "GB18030@LATIN1.so"},
        {{"-f", "GB_2312-80", "-t", "UTF-8"},
         "no conversion from GB_2312-80 to UTF-8 (did you mean GB2312? that names GB 2312 without "
         "the EUC form; text "
         "labelled GB2312 is EUC-CN); known sources: " +
             sources,
         "GB_2312-80@UTF-8.so"},
        // A name of something else: what it is, not the closest spelling.
        {{"-f", "BIG5", "-t", "UTF-8"},
         "no conversion from BIG5 to UTF-8 (Big5 is not supported yet); known sources: " + sources,
         "BIG5@UTF-8.so"},
        {{"-f", "ucs-2", "-t", "UTF-8"},
         "no conversion from ucs-2 to UTF-8 (did you mean UTF-16? UCS-2 is UTF-16 without "
         "surrogate pairs); known "
         "sources: " +
             sources,
         "ucs-2@UTF-8.so"},
    };
    for (const Case &c : cases) {
        RunResult r = icvconv(c.args, std::string("A"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::string tried =
            " (tried " + (kModuleDir / c.module).string() + ": no such module)";
        // rfind with position 0 can match only at the start, so this is a prefix test: the first
        // line must fit exactly, and further lines may follow.
        EXPECT_EQ(r.err.rfind("icvconv: " + c.message + tried + "\n", 0), 0u) << r.err;
    }
}

TEST_F(IcvconvTest, HelpAndVersion) {
    RunResult help = icvconv({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: icvconv [OPTION]... [FILE]...\n", 0), 0u);
    // The option is accepted, as the position test above uses it, but the help must not mention
    // it.
    EXPECT_EQ(help.out.find("buffer-size"), std::string::npos);
    EXPECT_NE(help.out.find("(default GB18030-2022, which"), std::string::npos);
    EXPECT_NE(help.out.find("(default: the locale's code\n"), std::string::npos);
    EXPECT_NE(help.out.find("  GB18030       GB 18030-2000, the Basic Multilingual Plane only\n"),
              std::string::npos);
    EXPECT_NE(help.out.find("  GB18030-2022  GB 18030-2022, all of Unicode (alias CP54936)\n"),
              std::string::npos);

    RunResult version = icvconv({"--version"});
    EXPECT_EQ(version.status, 0);
    // From the build tree the default is the build tree's module directory.
    EXPECT_NE(version.out.find("\nmodule directory: " + kModuleDir.string() + "\n"),
              std::string::npos)
        << version.out;
    // --module-dir counts even when it comes after --version, and the directory is printed without
    // having to hold modules.
    RunResult chosen = icvconv({"--version", "--module-dir", "/somewhere"});
    EXPECT_NE(chosen.out.find("\nmodule directory: /somewhere\n"), std::string::npos);
}

// An installed tree: the program in bin/, the modules in the directory the
// install puts them, relative to it.  Only one module is copied, so the
// listing shows which directory was used.
TEST_F(IcvconvTest, InstalledProgramFindsTheModulesBesideIt) {
    const std::string program = install_copy(dir_, {"UCS-4BE@GB18030.so"}).string();
    // The path is compared as text with what the program prints, so dot steps left by the join are
    // folded. This works on the spelling alone and does not touch the file system.
    const fs::path modules =
        (fs::path(program).parent_path() / TEST_MODULE_DIR_FROM_BINDIR).lexically_normal();

    RunResult list = run_process(program, {"-l"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "UCS-4BE (UCS-4, UCS4, UCS4BE) -> GB18030\n\n" + kOldEdition);
    RunResult version = run_process(program, {"--version"});
    EXPECT_NE(version.out.find("module directory: " + modules.string() + "\n"), std::string::npos)
        << version.out;
    RunOptions in;
    in.input = ucs4be(U"A\u554A");
    RunResult convert = run_process(program, {"-f", "UCS-4BE", "-t", "GB18030"}, in);
    EXPECT_EQ(convert.status, 0) << convert.err;
    // A listing needs only file names; converting a character also proves that the module found
    // there can be loaded.
    EXPECT_EQ(convert.out, "A\xB0\xA1");
}

TEST_F(IcvconvTest, OutputFileIsReplacedOnlyAfterSuccess) {
    fs::path out = dir_ / "out.ucs4";
    write_file(out, "old contents");
    // An unusual mode, 0640, so that the check after the successful run can tell a kept mode from
    // a newly chosen one.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file(dir_ / "bad", "AB\x80");

    // Two good characters come before the bad byte, so there is output to lose; none of it may
    // reach the existing file.
    RunResult failed = icvconv({"-o", out.string(), (dir_ / "bad").string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "icvconv: " + (dir_ / "bad").string() + ": illegal input sequence at position 2\n" +
                  "icvconv: " + out.string() + ": not written, as the conversion failed\n");
    EXPECT_EQ(read_file(out), "old contents");

    RunResult missing = icvconv({"-o", out.string(), (dir_ / "missing").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(read_file(out), "old contents");

    RunResult ok = icvconv({"--output=" + out.string()}, std::string("AB"));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_file(out), ucs4be_ascii("AB"));
    // The replacement must take over the mode of the file it replaces.
    EXPECT_EQ(fs::status(out).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before comparing. A leftover
    // from any of the three runs above would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad", "out.ucs4"}));
}

TEST_F(IcvconvTest, OutputThroughASymbolicLinkReplacesItsTarget) {
    write_file(dir_ / "target", "old");
    // The link text is relative and resolves against the directory of the link, not the working
    // directory of the test.
    fs::create_symlink("target", dir_ / "link");
    RunResult r = icvconv({"-o", (dir_ / "link").string()}, std::string("A"));
    EXPECT_EQ(r.status, 0) << r.err;
    // Renaming the new file onto the link's own path would turn the link into a plain file and
    // leave the target with its old text.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read_file(dir_ / "target"), ucs4be_ascii("A"));
}

TEST_F(IcvconvTest, NeverWritesOverAnInput) {
    fs::path file = dir_ / "text";
    write_file(file, "AB");
    fs::create_symlink("text", dir_ / "alias");

    // The second path differs from the input in spelling but leads to the same file, so comparing
    // names would miss it.
    for (const fs::path &out : {file, dir_ / "alias"}) {
        RunResult r = icvconv({"-o", out.string(), file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "icvconv: " + file.string() + ": input file is also the output file " +
                             out.string() + "\n");
        EXPECT_EQ(read_file(file), "AB");
    }

    // Standard output appending to the input file, named or as standard input.
    RunOptions append;
    append.stdout_path = file.string();
    // Without a refusal, a program that appends to the file it is reading could keep meeting its
    // own output and never reach the end.
    RunResult named = icvconv({file.string()}, append);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "icvconv: " + file.string() +
                             ": input file is also the output file standard output\n");
    // stdout_path is still set from the run above, so now both ends of the process are the same
    // file and no name on the command line reveals it.
    append.stdin_path = file.string();
    RunResult piped = icvconv({}, append);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(read_file(file), "AB");
}

TEST_F(IcvconvTest, ProgressOnlyWhenAsked) {
    // 3000 / 1024 is about 2.93, which the progress line shows as 2.9 KiB.
    write_file(dir_ / "in", std::string(3000, 'a'));
    RunResult quiet = icvconv({(dir_ / "in").string()});
    EXPECT_EQ(quiet.err, "");

    RunResult shown = icvconv({"--progress", (dir_ / "in").string()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, ucs4be_ascii(std::string(3000, 'a')));
    // Only the start of the text is compared, so whatever follows the first report is left open.
    EXPECT_EQ(
        shown.err.rfind("icvconv: " + (dir_ / "in").string() + ": 2.9 KiB of 2.9 KiB (100%)", 0),
        0u)
        << shown.err;

    RunResult piped = icvconv({"--progress"}, std::string("abc"));
    EXPECT_EQ(piped.err.rfind("icvconv: (standard input): 3 B", 0), 0u) << piped.err;
    // Piped input has no known total, so the amount read is shown without a percentage.
    EXPECT_EQ(piped.err.find('%'), std::string::npos);
}

}  // namespace
}  // namespace icvtest
