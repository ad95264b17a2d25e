// SPDX-License-Identifier: MIT
// icvconv -i: each named file converted onto itself, alone, keeping its mode
// and owner; a file that fails is left as it was and the others are done.
// And the defaults: -f GB18030-2022, -t the locale's code set.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

struct stat stat_of(const fs::path &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    return st;
}

// icvconv without the pair that the other tests name, in a locale.
RunResult bare(const std::string &locale, const std::vector<std::string> &args,
               const std::string &input = "") {
    std::vector<std::string> all = {"LC_ALL=" + locale, kIcvconv};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    options.input = input;
    return run_process("/usr/bin/env", all, options);
}

class RewriteTest : public ScratchDirTest {};

TEST_F(RewriteTest, ConvertsEachFileAndLeavesTheFailedOnesAlone) {
    const std::string gb = read_file(kSampleDir / "sample.gb18030.txt");
    const std::string utf8 = read_file(kSampleDir / "sample.utf8.txt");
    write_file(dir_ / "a.txt", gb);
    write_file(dir_ / "b.txt", gb);
    chmod((dir_ / "b.txt").c_str(), 0640);
    write_file(dir_ / "bad.txt", gb + "\x81");  // cut short at the end
    fs::create_hard_link(dir_ / "a.txt", dir_ / "a-link.txt");
    const ino_t a_inode = stat_of(dir_ / "a.txt").st_ino;

    // a.txt is named twice, and again through its other link: once is all.
    RunResult r = icvconv({"-f", "GB18030", "-t", "UTF-8", "-i", (dir_ / "a.txt").string(),
                           (dir_ / "bad.txt").string(), (dir_ / "b.txt").string(),
                           (dir_ / "a.txt").string(), (dir_ / "a-link.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "bad.txt").string() +
                         ": incomplete character at end of input at position " +
                         std::to_string(gb.size()) + " (left unchanged)\nicvconv: not rewritten: " +
                         (dir_ / "bad.txt").string() + "\n");
    EXPECT_TRUE(read_file(dir_ / "a.txt") == utf8);
    EXPECT_TRUE(read_file(dir_ / "b.txt") == utf8);
    EXPECT_TRUE(read_file(dir_ / "bad.txt") == gb + "\x81");
    // Modes kept; the hard links still share the file, which was copied into.
    EXPECT_EQ(stat_of(dir_ / "b.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(dir_ / "a.txt").st_ino, a_inode);
    EXPECT_EQ(stat_of(dir_ / "a-link.txt").st_ino, a_inode);
    EXPECT_EQ(names_in(dir_),
              (std::vector<std::string>{"a-link.txt", "a.txt", "b.txt", "bad.txt"}));
}

TEST_F(RewriteTest, DryRunWritesNothingAndNamesWhatWouldFail) {
    const std::string gb = read_file(kSampleDir / "sample.gb18030.txt");
    write_file(dir_ / "good.txt", gb);
    write_file(dir_ / "bad.txt", "A\x80");
    RunResult r =
        icvconv({"-f", "GB18030", "-t", "UTF-8", "-i", "--dry-run", (dir_ / "good.txt").string(),
                 (dir_ / "bad.txt").string(), (dir_ / "missing.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "bad.txt").string() +
                         ": illegal input sequence at position 1\n" + "icvconv: " +
                         (dir_ / "missing.txt").string() + ": No such file or directory\n" +
                         "icvconv: would fail: " + (dir_ / "bad.txt").string() + ", " +
                         (dir_ / "missing.txt").string() + "\n");
    EXPECT_TRUE(read_file(dir_ / "good.txt") == gb);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"bad.txt", "good.txt"}));

    RunResult ok =
        icvconv({"-f", "GB18030", "-t", "UTF-8", "-i", "--dry-run", (dir_ / "good.txt").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
}

TEST_F(RewriteTest, WhatItRefuses) {
    write_file(dir_ / "f", "A");
    fs::create_directory(dir_ / "d");
    RunResult dir = icvconv({"-i", (dir_ / "d").string(), (dir_ / "f").string()});
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "icvconv: " + (dir_ / "d").string() +
                           ": not a regular file (left unchanged)\nicvconv: not rewritten: " +
                           (dir_ / "d").string() + "\n");
    EXPECT_EQ(read_file(dir_ / "f"), ucs4be_ascii("A"));
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-i"}, {"-i", "-"}, {"-i", "-o", "x", "f"}, {"--dry-run", "f"}}) {
        RunResult r = icvconv(args);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    }
}

// As a user without root's rights, a file the user cannot replace is
// refused and left alone, and the others are converted.
TEST_F(RewriteTest, FileInADirectoryTheUserCannotWrite) {
    UnprivilegedIcvconv nobody(dir_);
    fs::create_directory(dir_ / "ro");
    fs::create_directory(dir_ / "rw");
    write_file(dir_ / "ro" / "f", "A");
    write_file(dir_ / "rw" / "w", "B");
    if (geteuid() == 0) {
        for (const fs::path &p : {dir_ / "ro" / "f", dir_ / "rw", dir_ / "rw" / "w"})
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    }
    chmod((dir_ / "ro").c_str(), 0755);
    RunResult r = nobody({"-i", (dir_ / "ro" / "f").string(), (dir_ / "rw" / "w").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find((dir_ / "ro" / "f").string() +
                         ": not written: cannot create a temporary file in " +
                         (dir_ / "ro").string() + ": Permission denied"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir_ / "ro" / "f"), "A");
    EXPECT_EQ(read_file(dir_ / "rw" / "w"), ucs4be_ascii("B"));
}

// Without -f and -t: GB18030-2022 (Extension B included) into the locale's
// code set, UTF-8 where that is ASCII (the C locale) or unknown.
TEST_F(RewriteTest, DefaultsAreGb18030_2022AndTheLocalesCodeSet) {
    const std::string gb = read_file(kSampleDir / "sample.gb18030.txt") + "\x95\x32\x82\x36";
    const std::string utf8 = read_file(kSampleDir / "sample.utf8.txt") + "\xF0\xA0\x80\x80";
    write_file(dir_ / "file.gb", gb);
    for (const char *locale : {"C.UTF-8", "C", "POSIX"}) {
        RunResult r = bare(locale, {(dir_ / "file.gb").string()});
        EXPECT_EQ(r.status, 0) << locale << ": " << r.err;
        EXPECT_TRUE(r.out == utf8) << locale;
    }
    // The 2000 edition stays under its own name.
    RunResult old = bare("C.UTF-8", {"-f", "GB18030", (dir_ / "file.gb").string()});
    EXPECT_EQ(old.status, 1);
    // A target named alone keeps the default source.
    RunResult to = bare("C.UTF-8", {"-t", "UTF-16LE"}, "\x95\x32\x82\x36");
    EXPECT_EQ(to.status, 0) << to.err;
    EXPECT_EQ(to.out, std::string("\x40\xD8\x00\xDC", 4));
}

}  // namespace
}  // namespace icvtest
