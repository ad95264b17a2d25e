/* SPDX-License-Identifier: MIT */
// Helpers of the icvconv end-to-end tests: running the built program, a
// scratch directory per test, and GB18030 test data.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"

namespace icvtest {

// The built program, the build tree's module directory, and the sources.
inline const std::string kIcvconv = ICVCONV_PATH;
inline const std::filesystem::path kModuleDir = TEST_MODULE_DIR;
inline const std::filesystem::path kSampleDir = TEST_SAMPLE_DIR;
inline const std::filesystem::path kSourceDir = TEST_SOURCE_DIR;

// What follows the message of a wrong command line.
inline const std::string kUsageHint = "Try 'icvconv --help' for more information.\n";

// The tests name the pair: args with "-f GB18030" and "-t UCS-4BE" in front
// where they give no -f or -t (the defaults are tested on their own).
std::vector<std::string> with_pair(const std::vector<std::string> &args);

// icvconv with_pair(args).
RunResult icvconv(const std::vector<std::string> &args, const RunOptions &options = {});
RunResult icvconv(const std::vector<std::string> &args, const std::string &input);

std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &data);

// Code points as UCS-4BE bytes.
std::string ucs4be(const std::u32string &text);
// ASCII text as UCS-4BE bytes.
std::string ucs4be_ascii(const std::string &ascii);
// UTF-8 decoded to code points (the test texts are valid UTF-8).
std::u32string decode_utf8(const std::string &utf8);

// Pseudo-random GB18030 text: ASCII without 'I' and 'N' (so no escape can
// arise by chance), two-byte codes and four-byte codes of the whole mapped
// range.  With stray > 0 about that many illegal sequences are mixed in
// (stray bytes, a lead byte followed by a space, unmapped four-byte codes),
// never at the very end.
std::string gb18030_text(size_t bytes, uint32_t seed, size_t stray = 0);

// n pseudo-random bytes ending in a newline, so that no character is cut at
// the end.
std::string random_bytes(size_t n, uint32_t seed);

// Converts input with the module in one _icv_iconv call plus a flush, through
// the host layer, with output room to spare.
std::string convert_in_one_call(const std::string &from, const std::string &to, int32_t flags,
                                const std::string &input);

// A copy of the built icvconv in dir/prefix/bin with copies of the named
// module files where an installed icvconv looks for them; returns the
// program's path.
std::filesystem::path install_copy(const std::filesystem::path &dir,
                                   const std::vector<std::string> &modules);

// icvconv as a user without root's rights, for the cases that those rights
// would hide, such as a file without read permission.  When the tests run as
// root (CI does), it is a copy of the program and its modules in a
// world-readable directory under `dir` (the checkout may be closed to other
// users), started as nobody through setpriv; otherwise it is the built
// program.
class UnprivilegedIcvconv {
public:
    explicit UnprivilegedIcvconv(const std::filesystem::path &dir);
    RunResult operator()(const std::vector<std::string> &args,
                         const RunOptions &options = {}) const;

private:
    std::string program_;
    std::vector<std::string> prefix_;  // setpriv and its arguments, when needed
};

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::filesystem::path &dir);

// icvconv and the modules copied where user nobody can run them, and the
// command prefix that runs a program as nobody.  The copies live in a
// directory of their own inside `scratch`, which is made searchable for all.
class Unprivileged {
public:
    explicit Unprivileged(const std::filesystem::path &scratch);
    const std::vector<std::string> &prefix() const { return prefix_; }
    const std::string &icvconv() const { return icvconv_; }
    // args with --module-dir for the copied modules in front.
    std::vector<std::string> args(const std::vector<std::string> &args) const;
    // Gives path to nobody (nothing to do when the tests do not run as root).
    static void give_to_nobody(const std::filesystem::path &path);

private:
    std::vector<std::string> prefix_;
    std::string icvconv_;
    std::string modules_;
};

// A fresh directory for one test, removed afterwards.  Other users may read
// it, so that a run as nobody finds what a test puts there.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path dir_;
};

}  // namespace icvtest
