// SPDX-License-Identifier: MIT
// Characters that the target code set cannot hold (in UCS-4BE to GB18030,
// everything above U+FFFF): never changed without a word.  By default the
// run stops at the first of them, exactly, whatever the buffers and also
// while escapes are held across buffers; the other choices convert on and
// count them in a summary.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "generic_iconv/generic_iconv.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

// Runs the icvconv command on inputs with unmappable characters and compares exit status, output
// and messages with exact expectations. The first tests use short handwritten inputs whose
// positions can be counted by hand. Later ones take seeded text from random_text, run it with the
// buffer pairs in kBuffers and get the expected bytes from convert_in_one_call. Text records where
// the first unmappable character lies and how many there are, from which the expected messages are
// built. Positions are byte offsets into the input, so in UCS-4BE they are four times the
// character index.
const std::vector<std::string> kToGb18030 = {"-f", "UCS-4BE", "-t", "GB18030"};

// The extra arguments follow the four fixed ones, so options and file names can be passed together
// in one list.
std::vector<std::string> to_gb18030(std::vector<std::string> more) {
    std::vector<std::string> args = kToGb18030;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// "A", U+20000, "B", U+10FFFF, "C".
const std::string kTwoUnmappable = ucs4be(U"A\U00020000B\U0010FFFFC");

class UnmappableTest : public ScratchDirTest {};

TEST_F(UnmappableTest, StopsAtTheFirstByDefault) {
    write_file(dir_ / "in", kTwoUnmappable);
    RunResult r = icvconv(to_gb18030({(dir_ / "in").string()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A");
    // "A" fills bytes 0 to 3, so U+20000 starts at byte 4.
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "in").string() +
                         ": cannot convert U+20000 at position 4 (U+20000 needs GB18030-2022)\n");

    // 0x110000 lies just above the last Unicode code point, so no edition of GB18030 is suggested
    // for it. The two letters before it take eight bytes, hence position 8.
    RunResult explicit_stop = icvconv(to_gb18030({"--unmappable=stop"}),
                                      ucs4be(std::u32string(U"xy") + char32_t{0x110000}));
    EXPECT_EQ(explicit_stop.status, 1);
    EXPECT_EQ(explicit_stop.out, "xy");
    EXPECT_EQ(explicit_stop.err,
              "icvconv: (standard input): cannot convert U+110000 at position 8\n");

    // With -o nothing is written, and the old file stays.
    write_file(dir_ / "out", "old");
    RunResult to_file =
        icvconv(to_gb18030({"-o", (dir_ / "out").string(), (dir_ / "in").string()}));
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err,
              "icvconv: " + (dir_ / "in").string() +
                  ": cannot convert U+20000 at position 4 (U+20000 needs GB18030-2022)\n" +
                  "icvconv: " + (dir_ / "out").string() +
                  ": not written, as the conversion failed\n");
    EXPECT_EQ(read_file(dir_ / "out"), "old");
}

// What the summaries add when the target is the 2000 edition.
const std::string kHint = " (characters beyond U+FFFF need GB18030-2022)";

// Every Unicode source names the character by its code point, with the
// edition that holds it, whatever its form and byte order.
TEST_F(UnmappableTest, EveryUnicodeSourceNamesTheCodePoint) {
    // Texts with zero bytes need an explicit length, or the string would end at the first zero.
    // The literals after a byte-order mark are split because "\xFE" followed directly by "A" would
    // be read as one longer hexadecimal escape. In UTF-16, U+20000 is the surrogate pair D840
    // DC00. "UTF-16" appears with a little-endian mark and also without a mark, where big-endian
    // is expected.
    struct Case {
        const char *from;
        std::string text;  // "A" then U+20000
    } cases[] = {
        {"UTF-8", "A\xF0\xA0\x80\x80"},
        {"UTF-16BE", std::string("\0A\xD8\x40\xDC\x00", 6)},
        {"UTF-16LE", std::string("A\0\x40\xD8\x00\xDC", 6)},
        {"UTF-16", std::string("\xFF\xFE"
                               "A\0\x40\xD8\x00\xDC",
                               8)},
        {"UTF-16", std::string("\0A\xD8\x40\xDC\x00", 6)},
        {"UTF-32LE", std::string("A\0\0\0\0\0\x02\0", 8)},
        {"UTF-32", std::string("\xFF\xFE\0\0"
                               "A\0\0\0\0\0\x02\0",
                               12)},
        {"UTF-32BE", std::string("\0\0\0A\0\x02\0\0", 8)},
    };
    for (const Case &c : cases) {
        // A byte-order mark counts towards the position: plain UTF-16 gives 6 - 4 = 2, but with
        // its two-byte mark 8 - 4 = 4. For UTF-8 it is 5 - 4 = 1.
        const size_t at = c.text.size() - 4;  // U+20000 takes four bytes in each form
        RunResult r = icvconv({"-f", c.from, "-t", "GB18030"}, c.text);
        EXPECT_EQ(r.status, 1) << c.from;
        EXPECT_EQ(r.err, "icvconv: (standard input): cannot convert U+20000 at position " +
                             std::to_string(at) + " (U+20000 needs GB18030-2022)\n")
            << c.from;
        RunResult replaced =
            icvconv({"-f", c.from, "-t", "GB18030", "--unmappable=replace"}, c.text);
        EXPECT_EQ(replaced.status, 0) << c.from;
        // The same two characters are expected for the forms with a byte-order mark, so the mark
        // must not reach the output.
        EXPECT_EQ(replaced.out, "A?") << c.from;
        EXPECT_EQ(replaced.err,
                  "icvconv: (standard input): 1 character had no GB18030 form and was replaced" +
                      kHint + "\n")
            << c.from;
    }
}

// One way of choosing a policy, with what it makes of kTwoUnmappable. The options include the
// target code set, because some cases choose the policy by a suffix on its name.
struct ChoiceCase {
    std::string name;
    std::vector<std::string> options;
    std::string out;
    std::string summary;  // after "N characters had no GB18030 form and "
};

// Lets gtest show a parameter by its name instead of dumping the bytes of the struct.
void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class ChoiceTest : public UnmappableTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Runs each choice twice on the same input, with and without -s, so that silencing the summary is
// shown to leave status and output alone.
TEST_P(ChoiceTest, ConvertsOnAndCounts) {
    const ChoiceCase &c = GetParam();
    std::vector<std::string> args = {"-f", "UCS-4BE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = icvconv(args, kTwoUnmappable);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "icvconv: (standard input): 2 characters had no GB18030 form and " +
                         c.summary + kHint + "\n");

    // -s keeps the summary back.
    args.push_back("-s");
    RunResult silent = icvconv(args, kTwoUnmappable);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out, c.out);
    EXPECT_EQ(silent.err, "");
}

// U+20000 is 00 02 00 00 in UCS-4BE, and each byte becomes a six-character escape, which makes 24
// characters.
const std::string kHex = "NI--00NI--02NI--00NI--00";

// The case name becomes the end of the test name, so names must be unique and use only letters,
// digits and underscores. The last case gives the same output as "replace" here and differs only
// in the wording of its summary.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"replace", {"-t", "GB18030", "--unmappable=replace"}, "A?B?C", "were replaced"},
        ChoiceCase{"discard", {"-t", "GB18030", "--unmappable=discard"}, "ABC", "were discarded"},
        ChoiceCase{"hex",
                   {"-t", "GB18030", "--unmappable=hex"},
                   "A" + kHex + "B" + "NI--00NI--10NI--FFNI--FF" + "C",
                   "were written as hexadecimal escapes"},
        ChoiceCase{"c", {"-t", "GB18030", "-c"}, "ABC", "were discarded"},
        ChoiceCase{"ignore_suffix", {"-t", "GB18030//IGNORE"}, "ABC", "were discarded"},
        ChoiceCase{"translit_suffix",
                   {"--to-code=GB18030//translit"},
                   "A?B?C",
                   "were transliterated or replaced"}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return info.param.name; });

// Counting starts afresh for each file: one and three characters are reported separately rather
// than as four, and the file without any gets no line. The outputs are joined in argument order.
TEST_F(UnmappableTest, SummaryOfOneCharacterAndOfEachFile) {
    write_file(dir_ / "one", ucs4be(U"a\U00020000"));
    write_file(dir_ / "none", ucs4be(U"b"));
    write_file(dir_ / "three", ucs4be(U"\U00020000\U00020001\U00020002"));
    RunResult r = icvconv(to_gb18030({"--unmappable=replace", (dir_ / "one").string(),
                                      (dir_ / "none").string(), (dir_ / "three").string()}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a?b???");
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "one").string() +
                         ": 1 character had no GB18030 form and was replaced" + kHint + "\n" +
                         "icvconv: " + (dir_ / "three").string() +
                         ": 3 characters had no GB18030 form and were replaced" + kHint + "\n");

    // The position counts from the start of the file the character is in.
    RunResult stop = icvconv(to_gb18030({(dir_ / "none").string(), (dir_ / "three").string()}));
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out, "b");
    // Position 0, although the four bytes of the file before it were already read and its "b"
    // already written.
    EXPECT_EQ(stop.err,
              "icvconv: " + (dir_ / "three").string() +
                  ": cannot convert U+20000 at position 0 (U+20000 needs GB18030-2022)\n");
}

// Both inputs hold an illegal value and an unmappable character and differ in their order. Each
// time the earlier one, at position 4, must give the only message.
TEST_F(UnmappableTest, TheFirstProblemIsReported) {
    const std::string illegal = "\xFF\xFF\xFF\xFF";  // not a UCS-4 value
    RunResult unmappable_first = icvconv(to_gb18030({}), ucs4be(U"A\U00020000") + illegal);
    EXPECT_EQ(unmappable_first.err,
              "icvconv: (standard input): cannot convert U+20000 at position 4 (U+20000 needs "
              "GB18030-2022)\n");
    RunResult illegal_first =
        icvconv(to_gb18030({}), ucs4be(U"A") + illegal + ucs4be(U"\U00020000"));
    EXPECT_EQ(illegal_first.err,
              "icvconv: (standard input): illegal input sequence at position 4\n");

    // The policies are independent.
    RunResult replaced =
        icvconv(to_gb18030({"--illegal=replace"}), ucs4be(U"A") + illegal + ucs4be(U"B\U00020000"));
    // Replacing illegal input lets the run go on past byte 4, yet the unmappable character still
    // stops it. It follows three four-byte units, so its position is 12, counted in the input and
    // not in the output "A?B".
    EXPECT_EQ(replaced.status, 1);
    EXPECT_EQ(replaced.out, "A?B");
    EXPECT_EQ(replaced.err,
              "icvconv: (standard input): cannot convert U+20000 at position 12 (U+20000 needs "
              "GB18030-2022)\n");
}

// A source code set with no module to UCS-4BE: the character is shown by its
// bytes.  (The module does not know the name it is loaded under.)
TEST_F(UnmappableTest, CharacterWithoutAKnownCodePointIsShownByItsBytes) {
    // The scratch directory is also the module directory of this run and holds just this copy, so
    // there is no module from WIDE to UCS-4BE that could yield a code point.
    fs::copy_file(kModuleDir / "UCS-4BE@GB18030.so", dir_ / "WIDE@GB18030.so");
    RunResult r = icvconv({"--module-dir", dir_.string(), "-f", "WIDE", "-t", "GB18030"},
                          ucs4be(U"A\U00020000"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "icvconv: (standard input): cannot convert the character 00 02 00 00 at position 4\n");
}

// ---------------------------------------------------------------------------
// Any buffers, any state: random UCS-4 text with characters that GB18030
// cannot hold here, escapes and parts of escapes, and sometimes a leading
// byte-order mark.

struct Text {
    std::u32string chars;
    // Counts characters, not bytes, and stays npos when the text has no unmappable character.
    size_t first_unmappable = std::u32string::npos;  // index
    size_t unmappable = 0;
};

// Repeatable for a given seed. The length is a minimum: the last piece may overshoot it by up to
// four characters, and the unmappable characters are added on top.
Text random_text(uint32_t seed, size_t length, size_t max_unmappable) {
    std::mt19937 rng(seed);
    // Both bounds are inclusive, so an index into a literal must stop at its last character,
    // before the terminating zero.
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    Text t;
    // About one text in three starts with a byte-order mark.
    if (pick(0, 2) == 0) t.chars += U'\uFEFF';
    const size_t unmappable = pick(0, static_cast<uint32_t>(max_unmappable));
    while (t.chars.size() < length) {
        switch (pick(0, 9)) {
        case 0: t.chars += U"NI--"; break;  // an escape begins
        case 1: t.chars += U"NI-"; break;
        case 2: t.chars += U"IL--4"; break;
        // Single hexadecimal digits let some of the escape beginnings grow into whole escapes,
        // such as "NI--" followed by "4" and "E".
        case 3: t.chars += static_cast<char32_t>(U"0123456789ABCDEF"[pick(0, 15)]); break;
        case 4:
        case 5: t.chars += static_cast<char32_t>(pick(0x4E00, 0x9FA5)); break;
        default: t.chars += static_cast<char32_t>(U"abcxyz .,"[pick(0, 8)]); break;
        }
    }
    // Inserting afterwards lets these characters fall anywhere: in the middle of an escape, in
    // front of the byte-order mark or at the very end.
    for (size_t k = 0; k < unmappable; ++k) {
        size_t at = pick(0, static_cast<uint32_t>(t.chars.size()));
        // Half are real code points above U+FFFF and half lie beyond Unicode, so messages both
        // with and without the edition hint occur.
        char32_t c = pick(0, 1) ? static_cast<char32_t>(pick(0x10000, 0x10FFFF))
                                : static_cast<char32_t>(pick(0x110000, 0x7FFFFFFF));
        t.chars.insert(t.chars.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    // Found by a scan at the end, because a later insertion can shift an earlier one. The other
    // pieces all stay below 0x10000, so this limit alone tells them apart.
    for (size_t i = 0; i < t.chars.size(); ++i) {
        if (t.chars[i] < 0x10000) continue;
        ++t.unmappable;
        if (t.first_unmappable == std::u32string::npos) t.first_unmappable = i;
    }
    return t;
}

// The complete error line for a stop at the given character index. Index 3 with value 0x20000
// gives "U+20000 at position 12" and the hint; 0x110000 gets no hint. The longest value used,
// "U+7FFFFFFF", fits the array with room to spare.
std::string hex_position_message(uint32_t value, size_t index) {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", value);
    // Beyond the BMP, the 2022 edition carries the character.
    const std::string hint = value >= 0x10000 && value <= 0x10FFFF
                                 ? " (" + std::string(cp) + " needs GB18030-2022)"
                                 : "";
    return "icvconv: (standard input): cannot convert " + std::string(cp) + " at position " +
           std::to_string(4 * index) + hint + "\n";
}

struct Buffers {
    size_t in, out;
};
// Input sizes that are not multiples of four split UCS-4 characters between reads, and small
// output sizes split the two- and four-byte results. The last pair takes in a whole random text at
// once, as a contrast.
const Buffers kBuffers[] = {{1, 1}, {2, 3},  {3, 1},  {4, 4},   {5, 2},
                            {7, 5}, {8, 97}, {13, 7}, {64, 64}, {4096, 65536}};

std::string buffer_option(const Buffers &b) {
    return "--buffer-size=" + std::to_string(b.in) + "," + std::to_string(b.out);
}

// The expected output is the conversion of only the bytes before the first unmappable character.
// If these end in the middle of an escape, the held part must come out as text before the run
// stops.
TEST_F(UnmappableTest, StopIsExactWhateverTheBuffersAndTheHeldEscapes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Text text = random_text(seed, 60, 2);
        const std::string input = ucs4be(text.chars);
        const bool has = text.first_unmappable != std::u32string::npos;
        for (const char *restore : {"none", "ni", "all"}) {
            // These flags must mean the same as the --restore-hex value given to the command, or
            // the two results could not be compared.
            const int32_t flags = std::string(restore) == "none" ? 0
                                  : std::string(restore) == "ni"
                                      ? FLAG_RESTORE_NON_ID_HEX
                                      : FLAG_RESTORE_NON_ID_HEX | FLAG_RESTORE_ILLEGAL_HEX;
            // With the first unmappable character at index 7, this keeps bytes 0 to 27.
            const std::string before = has ? input.substr(0, 4 * text.first_unmappable) : input;
            const std::string expected_out =
                convert_in_one_call("UCS-4BE", "GB18030", flags, before);
            for (const Buffers &b : kBuffers) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", --restore-hex=" + restore + ", " +
                             buffer_option(b));
                RunResult r = icvconv(
                    to_gb18030({buffer_option(b), std::string("--restore-hex=") + restore}), input);
                if (has) {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.err, hex_position_message(text.chars[text.first_unmappable],
                                                          text.first_unmappable));
                } else {
                    EXPECT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(r.err, "");
                }
                EXPECT_TRUE(r.out == expected_out) << "output before the character differs";
            }
        }
    }
}

// Here the conversion runs to the end, so the expected output comes from the whole input. The
// count in the summary must equal the number in the text, even if a character is met again after a
// buffer boundary.
TEST_F(UnmappableTest, CountsAreExactWhateverTheBuffersAndTheHeldEscapes) {
    struct Choice {
        const char *option;
        int32_t flags;
        const char *done;
    } choices[] = {{"--unmappable=replace", 0, "replaced"},
                   {"--unmappable=discard", FLAG_NON_ID_DISCARD, "discarded"},
                   {"--unmappable=hex", FLAG_NON_ID_HEX, "written as hexadecimal escapes"}};
    for (uint32_t seed = 20; seed <= 27; ++seed) {
        const Text text = random_text(seed, 60, 5);
        const std::string input = ucs4be(text.chars);
        for (const Choice &c : choices) {
            for (bool restore : {false, true}) {
                const int32_t flags = c.flags | (restore ? FLAG_RESTORE_NON_ID_HEX : 0);
                const std::string expected_out =
                    convert_in_one_call("UCS-4BE", "GB18030", flags, input);
                // Stays empty for a text without unmappable characters, so a summary with a count
                // of zero would fail the test.
                std::string expected_err;
                if (text.unmappable > 0)
                    expected_err = "icvconv: (standard input): " + std::to_string(text.unmappable) +
                                   (text.unmappable == 1 ? " character had" : " characters had") +
                                   " no GB18030 form and " +
                                   (text.unmappable == 1 ? "was " : "were ") + c.done + kHint +
                                   "\n";
                for (const Buffers &b : kBuffers) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + c.option +
                                 (restore ? ", restoring" : "") + ", " + buffer_option(b));
                    std::vector<std::string> args = to_gb18030({buffer_option(b), c.option});
                    // Restoring makes the converter hold back beginnings of escapes, which may be
                    // cut by a buffer end or by an unmappable character.
                    if (restore) args.push_back("--restore-hex=ni");
                    RunResult r = icvconv(args, input);
                    EXPECT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(r.err, expected_err);
                    EXPECT_TRUE(r.out == expected_out) << "chunked output differs from one call";
                }
            }
        }
    }
}

// No input gives exit status 0 while a character was changed, unless the
// user chose a policy that changes characters: a run that succeeds converts
// back to its input.
TEST_F(UnmappableTest, SuccessMeansNothingWasChanged) {
    for (uint32_t seed = 40; seed <= 70; ++seed) {
        // Even seeds allow no unmappable character, which ensures that some runs succeed; odd
        // seeds allow at most one.
        Text text = random_text(seed, 40, seed % 2);
        // Without escapes or a byte-order mark, a successful run must give
        // back the very code points.
        std::u32string plain;
        for (char32_t c : text.chars)
            if (c != U'\uFEFF' && c != U'N' && c != U'I') plain += c;
        const std::string input = ucs4be(plain);
        const bool has =
            std::any_of(plain.begin(), plain.end(), [](char32_t c) { return c >= 0x10000; });
        // Five bytes in and three out fit neither the four-byte input characters nor the four-byte
        // forms in the output.
        RunResult there = icvconv(to_gb18030({"--buffer-size=5,3"}), input);
        SCOPED_TRACE("seed " + std::to_string(seed));
        if (has) {
            EXPECT_EQ(there.status, 1);
            // A stopped run has only part of the text as output, so there is nothing to compare
            // after converting back.
            continue;
        }
        ASSERT_EQ(there.status, 0) << there.err;
        RunResult back = icvconv({"-f", "GB18030", "-t", "UCS-4BE"}, there.out);
        EXPECT_EQ(back.status, 0);
        EXPECT_TRUE(back.out == input) << "a successful run changed a character";
    }
}

// GB18030 to UCS-4BE: the target holds every character, nothing is counted.
TEST_F(UnmappableTest, TheOtherDirectionHasNone) {
    const std::string text = gb18030_text(200000, 5);
    write_file(dir_ / "in", text);
    // No code sets are named, so this relies on the command converting from GB18030 to UCS-4BE by
    // default.
    RunResult r = icvconv({"--buffer-size=7,5", (dir_ / "in").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == convert_in_one_call("GB18030", "UCS-4BE", 0, text));
}

}  // namespace
}  // namespace icvtest
