// SPDX-License-Identifier: MIT
// icvconv behaves like iconv(1) where users expect it to: a closed pipe ends
// it quietly, -s, -h and -V, the //IGNORE and //TRANSLIT suffixes, write
// errors of the printing options, and clear refusals of what it does not
// take.
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

// Runs the icvconv program as a user would and compares its exit status, output and exact
// messages. Most runs go through the icvconv() helper; those that need a reader that stops early,
// an ignored signal or a closed descriptor go through run_child with a ChildSetup. Across the
// tests, status 2 marks a refused command line, with this hint after the message, and status 1 a
// failure while carrying out an accepted one. Changing the wording of a message in the program
// therefore means changing it here.
const std::string kUsageHint = "Try 'icvconv --help' for more information.\n";

class ConventionsTest : public ScratchDirTest {};

// `icvconv big | head -c1`: the reader goes away after one byte.
TEST_F(ConventionsTest, ClosedPipeEndsQuietly) {
    write_file(dir_ / "big", gb18030_text(1 << 20, 9));
    ChildSetup head;
    head.stdout_read_limit = 1;
    RunResult r = run_child(kIcvconv, {(dir_ / "big").string()}, head);
    // Child::wait reports 141 both for a death by signal 13 and for a plain exit with 141, so the
    // two runs can be held to the same number.
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");

    // With SIGPIPE ignored by the parent the write fails with EPIPE instead;
    // still no message, and the status SIGPIPE would have given.
    head.ignored_signals = {SIGPIPE};
    // The setup still has its read limit of one byte; only the signal's disposition differs from
    // the first run.
    RunResult ignored = run_child(kIcvconv, {(dir_ / "big").string()}, head);
    EXPECT_EQ(ignored.status, 128 + SIGPIPE);
    EXPECT_EQ(ignored.err, "");
}

TEST_F(ConventionsTest, ShortOptionsForHelpVersionAndSilent) {
    RunResult help = icvconv({"--help"});
    RunResult h = icvconv({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    RunResult version = icvconv({"--version"});
    RunResult v = icvconv({"-V"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, version.out);

    // U+20000 has no form in the GB18030 target, as the error below says, while the 'a' before it
    // converts normally.
    const std::string unmappable = ucs4be(U"a\U00020000");
    for (const char *silent : {"-s", "--silent"}) {
        RunResult r =
            icvconv({"-f", "UCS-4BE", "-t", "GB18030", "--unmappable=replace", silent}, unmappable);
        EXPECT_EQ(r.status, 0) << silent;
        // One '?' stands for the whole character, not one for each of its four input bytes.
        EXPECT_EQ(r.out, "a?");
        EXPECT_EQ(r.err, "") << silent;
    }
    // Errors are not warnings: -s does not hide them.
    RunResult error = icvconv({"-s", "-f", "UCS-4BE", "-t", "GB18030"}, unmappable);
    EXPECT_EQ(error.status, 1);
    // Positions count bytes from 0: 'a' fills bytes 0 to 3 in UCS-4BE, so the second character
    // starts at 4.
    EXPECT_EQ(error.err,
              "icvconv: (standard input): cannot convert U+20000 at position 4 (U+20000 needs "
              "GB18030-2022)\n");
}

TEST_F(ConventionsTest, IgnoreSuffixDiscardsIllegalInputToo) {
    // The literal is split because "\x80B" would be read as a single hex escape. The input is the
    // bytes 41 80 42, and only the middle one is dropped. The source defaults to GB18030.
    RunResult r = icvconv({"-t", "UCS-4BE//IGNORE"}, std::string("A\x80"
                                                                 "B"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ucs4be_ascii("AB"));
    EXPECT_EQ(r.err, "");

    // An empty suffix means nothing.
    RunResult empty = icvconv({"-t", "UCS-4BE//"}, std::string("A"));
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, ucs4be_ascii("A"));
}

TEST_F(ConventionsTest, CommandLinesThatAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-t", "GB18030//FOO"},
         "unknown suffix '//FOO' in 'GB18030//FOO' (//IGNORE or //TRANSLIT)"},
        {{"-t", "GB18030//IGNORE//X"},
         "unknown suffix '//X' in 'GB18030//IGNORE//X' (//IGNORE or //TRANSLIT)"},
        {{"-f", "UCS-4BE//IGNORE"},
         "'UCS-4BE//IGNORE': suffixes such as //IGNORE belong after the target code set"},
        {{"-t", "GB18030//TRANSLIT", "-c"}, "//TRANSLIT conflicts with -c"},
        {{"-t", "GB18030//TRANSLIT//IGNORE"}, "//TRANSLIT conflicts with //IGNORE"},
        {{"-t", "GB18030//TRANSLIT", "--unmappable=hex"},
         "//TRANSLIT conflicts with --unmappable=hex"},
        {{"-t", "GB18030//IGNORE", "--illegal=hex"}, "//IGNORE conflicts with --illegal=hex"},
        {{"-c", "--unmappable=replace"}, "-c conflicts with --unmappable=replace"},
        {{"--unmappable=ignore"},
         "invalid argument 'ignore' for --unmappable (stop, replace, discard or hex)"},
        {{"-l", "extra"}, "extra operand 'extra' after -l"},
        {{"--silent=yes"}, "option '--silent' takes no argument"},
        {{"--help=x"}, "option '--help' takes no argument"},
    };
    // Each message is compared whole, so a case fails if a second complaint is added or the hint
    // is lost. The empty output shows that the refusal comes before the valid input "A" is
    // converted.
    for (const Case &c : cases) {
        RunResult r = icvconv(c.args, std::string("A"));
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "icvconv: " + c.message + "\n" + kUsageHint);
    }
}

TEST_F(ConventionsTest, PrintingOptionsReportAFailingWrite) {
    RunOptions full;
    // On Linux, writes to /dev/full fail with ENOSPC, which gives the message expected below.
    full.stdout_path = "/dev/full";
    for (const char *option : {"--help", "-h", "--version", "-V", "-l"}) {
        RunResult r = icvconv({option}, full);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "icvconv: write error: No space left on device\n") << option;
    }
    ChildSetup closed;
    // The program starts with no descriptor 1 at all, so its write fails with EBADF rather than
    // ENOSPC.
    closed.closed_fds = {1};
    RunResult r = run_child(kIcvconv, {"--version"}, closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: write error: Bad file descriptor\n");
}

TEST_F(ConventionsTest, ModuleDirectoryThatIsAFile) {
    write_file(dir_ / "file", "x");
    const std::string file = (dir_ / "file").string();
    // The same bad directory is reported in two ways: a conversion names the pair it could not
    // find and adds the reason in brackets, while a listing has no pair to name and reports the
    // directory itself.
    RunResult convert = icvconv({"--module-dir", file}, std::string("A"));
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err,
              "icvconv: no conversion from GB18030 to UCS-4BE (" + file + ": not a directory)\n");
    RunResult list = icvconv({"-l", "--module-dir", file});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "icvconv: cannot read module directory " + file + ": not a directory\n");
}

// Refused before any file is looked at: no word about the missing input.
TEST_F(ConventionsTest, OverlongCodeSetNameIsRefusedFirst) {
    const std::string name(5000, 'A');
    const std::string missing = (dir_ / "missing").string();
    for (const char *option : {"-f", "-t"}) {
        // The missing input and the output path are there to show order: had either been opened
        // first, the message would differ or the file "out" would exist.
        RunResult r = icvconv({option, name, "-o", (dir_ / "out").string(), missing});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err,
                  "icvconv: code set name 'AAAAAAAAAAAAAAAAAAAA...' is too long (5000 characters, "
                  "at most 120)\n" +
                      kUsageHint);
    }
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    // The longest name that is taken is merely not a conversion here.
    RunResult longest = icvconv({"-t", std::string(120, 'A')}, std::string("A"));
    // Status 1, not 2: a name of exactly 120 characters passes the length check and fails only at
    // the lookup.
    EXPECT_EQ(longest.status, 1);
    // rfind with position 0 matches only at the start, so this is a prefix test. The list of
    // targets that follows is left uncompared.
    EXPECT_EQ(longest.err.rfind("icvconv: no conversion from GB18030 to " + std::string(120, 'A') +
                                    "; known targets: ",
                                0),
              0u)
        << longest.err;
}

// A /proc file reports a size of 0, a pipe none: bytes and a rate only.
TEST_F(ConventionsTest, ProgressOfAnInputOfUnknownSize) {
    RunResult proc = icvconv({"--progress", "/proc/self/status"});
    EXPECT_EQ(proc.status, 0) << proc.err;
    EXPECT_EQ(proc.err.rfind("icvconv: /proc/self/status: ", 0), 0u) << proc.err;
    // " of " and '%' would need a total size, so neither may appear when the size is unknown.
    EXPECT_EQ(proc.err.find(" of "), std::string::npos) << proc.err;
    EXPECT_EQ(proc.err.find('%'), std::string::npos) << proc.err;
    // The newline in the pattern requires a line of the progress output to end with the rate.
    EXPECT_NE(proc.err.find("/s\n"), std::string::npos) << proc.err;

    RunResult pipe = icvconv({"--progress"}, std::string(5000, 'a'));
    // 5000 bytes / 1024 = 4.88, shown as 4.9 KiB.
    EXPECT_EQ(pipe.err.rfind("icvconv: (standard input): 4.9 KiB", 0), 0u) << pipe.err;
    EXPECT_EQ(pipe.err.find(" of "), std::string::npos) << pipe.err;
}

// Every option of --help is described in the manual page and the docs.
TEST_F(ConventionsTest, EveryOptionIsDocumented) {
    const std::string help = icvconv({"--help"}).out;
    const std::string man = read_file(kSourceDir / "docs" / "icvconv.1");
    const std::string docs = read_file(kSourceDir / "docs" / "icvconv.md");
    // The leading group keeps a match from starting inside a word, which is why the option itself
    // is group 2. The name stops at the first character that is not a lower-case letter or '-', so
    // "--unmappable=hex" yields "--unmappable".
    const std::regex long_option(R"((^|\s)(--[a-z][a-z-]*))");
    size_t found = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), long_option);
         it != std::sregex_iterator(); ++it) {
        const std::string option = (*it)[2];
        ++found;
        // "--help" is looked up in the manual page as "\-\-help", but in the Markdown file as it
        // stands.
        std::string roff;  // each '-' written as "\-"
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << option << " is not in icvconv.1";
        EXPECT_NE(docs.find(option), std::string::npos) << option << " is not in icvconv.md";
    }
    // Without this, a help text in which the pattern finds nothing would pass, as the loop would
    // check nothing. An option that the help mentions twice counts twice.
    EXPECT_GT(found, 10u);
}

}  // namespace
}  // namespace icvtest
