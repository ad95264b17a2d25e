// SPDX-License-Identifier: MIT
// icvconv against hostile surroundings: inputs that cannot be read or are not
// files, 100 MB of random bytes, outputs that refuse writes, code set names
// that try to leave the module directory, and module directories holding
// files that are not conversion modules.  Each must end with a clear message
// on standard error and the documented exit status (1 for a failed
// conversion or file operation, 2 for a wrong command line): no crash, no hang
// and no partly written output file.
//
// Every run has a time limit (RunOptions::timeout); a run that exceeds it is
// killed and fails.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

class HostileCli : public ScratchDirTest {};

bool contains(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// Exit status and message: the failure named once, on one line, with the
// program's name.
void expect_failure(const RunResult &r, int status, const std::vector<std::string> &parts) {
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.status, status) << r;
    EXPECT_TRUE(r.err.rfind("icvconv: ", 0) == 0) << r;
    for (const auto &p : parts) EXPECT_TRUE(contains(r.err, p)) << "wants \"" << p << "\"; " << r;
}

RunOptions within(std::chrono::seconds limit) {
    RunOptions o;
    o.timeout = limit;
    return o;
}

// ---------------------------------------------------------------------------
// Inputs

// An input that cannot be read, and what icvconv says about it after
// "icvconv: ".  Only a read error ends the run; an input that cannot be
// opened is reported and the others are still converted.
struct UnreadableInputCase {
    const char *name;
    std::function<std::string(const fs::path &dir)>
        make;  // gives the path to name on the command line
    std::function<std::string(const std::string &path)> message;
    bool read_error = false;
};

std::string cannot_open(const std::string &path, const char *why) { return path + ": " + why; }

const UnreadableInputCase kUnreadableInputs[] = {
    {"MissingFile", [](const fs::path &dir) { return (dir / "missing").string(); },
     [](const std::string &p) { return cannot_open(p, "No such file or directory"); }},
    {"FileInAMissingDirectory",
     [](const fs::path &dir) { return (dir / "missing" / "file").string(); },
     [](const std::string &p) { return cannot_open(p, "No such file or directory"); }},
    {"Directory",
     [](const fs::path &dir) {
         fs::create_directory(dir / "subdir");
         return (dir / "subdir").string();
     },
     [](const std::string &p) { return cannot_open(p, "Is a directory"); }},
    // Root reads any file: these runs are made as a user without root's rights.
    {"FileWithoutReadPermission",
     [](const fs::path &dir) {
         write_file(dir / "secret", "x");
         fs::permissions(dir / "secret", fs::perms::none);
         return (dir / "secret").string();
     },
     [](const std::string &p) { return cannot_open(p, "Permission denied"); }},
    // Reading a process's memory at offset 0 fails with EIO, even for root.
    {"ProcessMemory", [](const fs::path &) { return std::string("/proc/self/mem"); },
     [](const std::string &p) { return "read error on " + p + ": Input/output error"; }, true},
};

void PrintTo(const UnreadableInputCase &c, std::ostream *os) { *os << c.name; }

class UnreadableInput : public HostileCli,
                        public ::testing::WithParamInterface<UnreadableInputCase> {};

TEST_P(UnreadableInput, IsReportedByName) {
    const std::string path = GetParam().make(dir_);
    RunResult r = UnprivilegedIcvconv(dir_)({path});
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "icvconv: " + GetParam().message(path) + "\n");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableInput, ::testing::ValuesIn(kUnreadableInputs),
                         [](const ::testing::TestParamInfo<UnreadableInputCase> &info) {
                             return info.param.name;
                         });

TEST_F(HostileCli, InputsThatCannotBeOpenedAreReportedAndTheOthersConverted) {
    std::vector<std::string> args;
    std::string messages;
    for (const UnreadableInputCase &input : kUnreadableInputs) {
        if (input.read_error) continue;
        args.push_back(input.make(dir_));
        messages += "icvconv: " + input.message(args.back()) + "\n";
    }
    write_file(dir_ / "ok", "ok");
    args.push_back((dir_ / "ok").string());
    RunResult r = UnprivilegedIcvconv(dir_)(args);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, ucs4be_ascii("ok"));
    EXPECT_EQ(r.err, messages);
}

TEST_F(HostileCli, StandardInputThatCannotBeRead) {
    fs::create_directory(dir_ / "adir");
    RunOptions from_dir;
    from_dir.stdin_path = (dir_ / "adir").string();
    expect_failure(icvconv({"-"}, from_dir), 1, {"standard input", "Is a directory"});

    RunOptions closed;
    closed.close_stdin = true;
    expect_failure(icvconv({}, closed), 1, {"standard input"});
    expect_failure(icvconv({"-o", (dir_ / "o").string(), "-"}, closed), 1, {"standard input"});
    EXPECT_FALSE(fs::exists(dir_ / "o")) << "output of a failed run";
}

TEST_F(HostileCli, ClosedStandardOutput) {
    write_file(dir_ / "a", "A");
    RunOptions closed;
    closed.close_stdout = true;
    expect_failure(icvconv({(dir_ / "a").string()}, closed), 1, {"standard output"});
}

TEST_F(HostileCli, EmptyFileGivesEmptyOutput) {
    write_file(dir_ / "empty", "");
    const std::string empty = (dir_ / "empty").string();
    for (const char *policy : {"--illegal=stop", "--illegal=hex"}) {
        RunResult r = icvconv({policy, empty});
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    const std::string out = (dir_ / "out").string();
    RunResult r = icvconv({"-o", out, empty});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
}

// ---------------------------------------------------------------------------
// Random bytes

// How GB18030 frames bytes: the length of the character or bad sequence at p
// and whether it is illegal (bad framing, or a four-byte code beyond
// 0x8431A439, which has no value).
struct Unit {
    size_t len;
    bool illegal;
};

bool has_value4(const unsigned char *p) {
    const uint32_t linear =
        (p[0] - 0x81u) * 12600 + (p[1] - 0x30u) * 1260 + (p[2] - 0x81u) * 10 + (p[3] - 0x30u);
    return linear < 39420;
}

Unit frame(const unsigned char *p, size_t left) {
    auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    if (p[0] < 0x80) return {1, false};
    if (!lead(p[0])) return {1, true};
    if (left < 2) return {0, true};
    if ((p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFE)) return {2, false};
    if (!digit(p[1])) return {2, true};
    if (left < 3) return {0, true};
    if (!lead(p[2])) return {3, true};
    if (left < 4) return {0, true};
    if (!digit(p[3])) return {4, true};
    return {4, !has_value4(p)};
}

struct Census {
    uint64_t units = 0;  // characters and bad sequences
    uint64_t legal = 0;  // characters with a value
    uint64_t first_illegal = UINT64_MAX;
};

Census census(const std::string &data) {
    Census c;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    size_t i = 0;
    while (i < data.size()) {
        Unit u = frame(p + i, data.size() - i);
        if (u.len == 0) break;  // incomplete tail (the data below has none)
        ++c.units;
        if (u.illegal && c.first_illegal == UINT64_MAX) c.first_illegal = i;
        if (!u.illegal) ++c.legal;
        i += u.len;
    }
    return c;
}

TEST_F(HostileCli, HundredMegabytesOfRandomBytes) {
    const std::string data = random_bytes(100u << 20, 18030);
    const Census c = census(data);
    const std::string path = (dir_ / "random").string();
    write_file(path, data);
    RunOptions counted = within(std::chrono::seconds(300));
    counted.keep_stdout = false;

    // Stopping at the first illegal sequence, with its position.
    RunResult stop = icvconv({path}, counted);
    expect_failure(
        stop, 1,
        {path + ": illegal input sequence at position " + std::to_string(c.first_illegal) + "\n"});

    // Replacing: one replacement character for each bad sequence.
    RunResult replace = icvconv({"--illegal=replace", path}, counted);
    EXPECT_EQ(replace.status, 0) << replace;
    EXPECT_EQ(replace.err, "");
    EXPECT_EQ(replace.out_bytes, 4 * c.units);

    // Discarding: only the characters with a value.
    RunResult discard = icvconv({"-c", path}, counted);
    EXPECT_EQ(discard.status, 0) << discard;
    EXPECT_EQ(discard.out_bytes, 4 * c.legal);

    // A failing run leaves an existing output file as it was, and no
    // temporary file beside it.
    const std::string out = (dir_ / "out").string();
    write_file(out, "previous content");
    RunResult failed = icvconv({"-o", out, path}, within(std::chrono::seconds(120)));
    expect_failure(failed, 1, {path});
    EXPECT_EQ(read_file(out), "previous content");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "random"}));
}

// ---------------------------------------------------------------------------
// Outputs

// An output that refuses writes, and icvconv's whole message about it.
struct RefusedOutputCase {
    const char *name;
    std::function<void(const fs::path &dir, std::vector<std::string> &args, RunOptions &options)>
        aim;
    std::function<std::string(const fs::path &dir)> message;
    // A reader that goes away may do so after a first small write has
    // landed in the pipe: only output larger than the pipe must fail.
    bool needs_volume = false;
    // A closed pipe ends the program quietly, by SIGPIPE, as filters do.
    int status = 1;
};

const RefusedOutputCase kRefusedOutputs[] = {
    {"StandardOutputOnAFullDevice",
     [](const fs::path &, std::vector<std::string> &, RunOptions &o) {
         o.stdout_path = "/dev/full";
     },
     [](const fs::path &) {
         return std::string("icvconv: write error on standard output: No space left on device\n");
     }},
    {"OutputFileOnAFullDevice",
     [](const fs::path &, std::vector<std::string> &args, RunOptions &) {
         args = {"-o", "/dev/full"};
     },
     [](const fs::path &) {
         return std::string("icvconv: write error on /dev/full: No space left on device\n");
     }},
    {"StandardOutputWithoutReader",
     [](const fs::path &, std::vector<std::string> &, RunOptions &o) {
         o.stdout_reader_gone = true;
     },
     [](const fs::path &) { return std::string(); }, true, 128 + SIGPIPE},
    {"OutputFileThatIsADirectory",
     [](const fs::path &dir, std::vector<std::string> &args, RunOptions &) {
         args = {"-o", dir.string()};
     },
     [](const fs::path &dir) { return "icvconv: " + dir.string() + ": Is a directory\n"; }},
    {"OutputFileInAMissingDirectory",
     [](const fs::path &dir, std::vector<std::string> &args, RunOptions &) {
         args = {"-o", (dir / "missing" / "out").string()};
     },
     [](const fs::path &dir) {
         return "icvconv: " + (dir / "missing" / "out").string() + ": No such file or directory\n";
     }},
};

void PrintTo(const RefusedOutputCase &c, std::ostream *os) { *os << c.name; }

class RefusedOutput : public HostileCli, public ::testing::WithParamInterface<RefusedOutputCase> {};

// One character on standard input, and 400 KB of output from a file.
TEST_P(RefusedOutput, FailsWithTheWriteError) {
    write_file(dir_ / "a", std::string(100000, 'A'));
    for (bool large : {false, true}) {
        if (!large && GetParam().needs_volume) continue;
        SCOPED_TRACE(large ? "400 KB of output" : "one character");
        std::vector<std::string> args;
        RunOptions options;
        GetParam().aim(dir_, args, options);
        if (large)
            args.push_back((dir_ / "a").string());
        else
            options.input = "A";
        RunResult r = icvconv(args, options);
        EXPECT_FALSE(r.timed_out) << r;
        EXPECT_EQ(r.status, GetParam().status) << r;
        EXPECT_EQ(r.err, GetParam().message(dir_));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device was replaced";
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutput, ::testing::ValuesIn(kRefusedOutputs),
                         [](const ::testing::TestParamInfo<RefusedOutputCase> &info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------
// Code set names

// Refused before any file is looked at, as -f and as -t, even where a module
// outside the directory would answer to the name.
TEST_F(HostileCli, CodeSetNamesThatCouldLeaveTheModuleDirectory) {
    const fs::path modules = dir_ / "modules";
    fs::create_directories(modules);
    fs::copy_file(kModuleDir / "GB18030@UCS-4BE.so", dir_ / "x@UCS-4BE.so");
    const std::string names[] = {"../x",
                                 "/etc/passwd",
                                 "a/b",
                                 "..",
                                 ".",
                                 "",
                                 "x@y",
                                 "A@B",
                                 "x y",
                                 "x\ny",
                                 "GB18030\\x",
                                 "%s%n",
                                 std::string(5000, 'A') + "/x"};
    for (const std::string &name : names) {
        for (const char *opt : {"-f", "-t"}) {
            SCOPED_TRACE(std::string(opt) + " " + name);
            RunResult r =
                icvconv({"--module-dir=" + modules.string(), opt, name, "-"}, std::string("A"));
            EXPECT_EQ(r.status, 2) << r;
            EXPECT_EQ(r.err, "icvconv: invalid code set name '" + name +
                                 "' (use letters, digits, '.', '_' and '-')\n" + kUsageHint);
            EXPECT_EQ(r.out, "");
        }
    }
}

// ---------------------------------------------------------------------------
// Module directories with things that are not modules

std::string read_prefix(const std::string &path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// A shared library of the system without any of the entry points.
std::string some_shared_library() {
    Dl_info info{};
    double (*fn)(double) = std::cos;
    if (dladdr(reinterpret_cast<void *>(fn), &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

// The module file for GB18030 -> UCS-4BE is missing or is something else:
// the message names the conversion and the file with what was wrong with it,
// then where `icvconv -l` would look.
TEST_F(HostileCli, ModuleFilesThatAreNotModules) {
    const std::string real = (kModuleDir / "GB18030@UCS-4BE.so").string();
    const std::string module = "GB18030@UCS-4BE.so";
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> make;
        const char *why;     // part of the reason
        bool whole = false;  // or all of it
    };
    const std::string lib = some_shared_library();
    std::vector<Case> cases = {
        {"no file", [](const fs::path &) {}, "no such module", true},
        {"text", [](const fs::path &p) { write_file(p, "not a shared library\n"); }, ""},
        {"empty file", [](const fs::path &p) { write_file(p, ""); }, ""},
        {"truncated module", [&](const fs::path &p) { write_file(p, read_prefix(real, 1500)); },
         ""},
        {"module cut in its program headers",
         [&](const fs::path &p) { write_file(p, read_prefix(real, 400)); },
         "truncated shared library"},
        {"directory", [](const fs::path &p) { fs::create_directory(p); }, "directory"},
        {"dangling link", [](const fs::path &p) { fs::create_symlink("nowhere.so", p); }, ""},
        {"link loop", [](const fs::path &p) { fs::create_symlink(p.filename(), p); }, ""},
        {"named pipe", [](const fs::path &p) { mkfifo(p.c_str(), 0644); }, ""},
        {"link to a device", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }, ""},
    };
    if (!lib.empty())
        cases.push_back({"library without entry points",
                         [&](const fs::path &p) { fs::copy_file(lib, p); }, "_icv_open"});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = dir_ / std::to_string(n++);
        fs::create_directory(dir);
        c.make(dir / module);
        RunResult r =
            icvconv({"--module-dir=" + dir.string(), "-"}, within(std::chrono::seconds(10)));
        EXPECT_FALSE(r.timed_out) << r;
        EXPECT_EQ(r.status, 1) << r;
        const std::string head =
            "icvconv: no conversion from GB18030 to UCS-4BE (" + (dir / module).string() + ": ";
        const std::string tail =
            ")\nicvconv: 'icvconv -l' lists the conversions in " + dir.string() + "\n";
        const bool framed = r.err.rfind(head, 0) == 0 &&
                            r.err.size() >= head.size() + tail.size() &&
                            r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_TRUE(framed) << "wants \"" << head << "...\" ending in \"" << tail << "\"; " << r;
        if (!framed) continue;
        const std::string reason =
            r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
        if (c.whole) {
            EXPECT_EQ(reason, c.why);
        } else {
            EXPECT_TRUE(contains(reason, c.why)) << "wants \"" << c.why << "\"; " << r;
        }
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(HostileCli, ModuleDirectoriesThatAreNotDirectories) {
    write_file(dir_ / "file", "x");
    for (const std::string &dir : {(dir_ / "file").string(), (dir_ / "missing").string()}) {
        SCOPED_TRACE(dir);
        RunResult r = icvconv({"--module-dir=" + dir, "-"});
        expect_failure(r, 1, {"no conversion from GB18030 to UCS-4BE"});
        RunResult list = icvconv({"--module-dir=" + dir, "-l"});
        expect_failure(list, 1, {dir});
    }
    expect_failure(icvconv({"--module-dir=", "-"}), 2, {"module directory"});
}

}  // namespace
}  // namespace icvtest
