// icvconv against hostile surroundings: inputs that cannot be read or are not
// files, 100 MB of random bytes, outputs that refuse writes, code set names
// that try to leave the module directory, and module directories holding
// files that are not conversion modules.  Each must end with a clear message
// on standard error and the documented exit status (1 for a failed
// conversion or file operation, 2 for a wrong command line): no crash, no hang
// and no partly written output file.
//
// Every run has a time limit; a run that exceeds it is killed and fails.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encodings/gb18030_tables.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// ICV_MODULE_DIR is a path fixed at build time, and the program is expected in a sibling directory
// of the modules. The string is handed to execv as it stands, so PATH plays no part.
const std::string kIcvconv = std::string(ICV_MODULE_DIR) + "/../icvconv/icvconv";

// ---------------------------------------------------------------------------
// Running icvconv

enum class In { null_device, file, closed };
// With count the parent drains the output but keeps no more than its length, so hundreds of
// megabytes need no memory here. With closed_pipe the child gets a pipe that has no reader, and
// with file it gets out_path opened for writing.
enum class Out { capture, count, closed, closed_pipe, file };

// Describes one run. The setters return the object itself, so a test can chain them onto a
// temporary. With nothing set, the run reads an empty input, has its output captured and may take
// 30 seconds.
struct Launch {
    explicit Launch(std::vector<std::string> a) : args(std::move(a)) {}
    Launch &input(In how, std::string path = "") {
        in = how;
        in_path = std::move(path);
        return *this;
    }
    Launch &output(Out how, std::string path = "") {
        out = how;
        out_path = std::move(path);
        return *this;
    }
    // The prefix goes in front of icvconv's own path in the argument list, so its first element
    // becomes the program that is executed. It must be a path, because execv does not search PATH.
    Launch &through(std::vector<std::string> p) {  // setpriv ... --
        prefix = std::move(p);
        return *this;
    }
    Launch &limit(int seconds) {
        timeout_s = seconds;
        return *this;
    }

    std::vector<std::string> args;
    In in = In::null_device;
    std::string in_path;
    Out out = Out::capture;
    std::string out_path;
    std::vector<std::string> prefix;
    int timeout_s = 30;
};

struct Result {
    // Stays -1 when run() cannot create its pipes, a value that no exit status or signal produces,
    // so such a run fails the status checks.
    int status = -1;   // exit status, or 128 + signal
    bool timed_out = false;
    std::string out;   // standard output (Out::capture)
    // Filled for both capture and count. For the other kinds of output the parent has no end to
    // read from, and this stays 0.
    uint64_t out_bytes = 0;
    std::string err;
};

std::ostream &operator<<(std::ostream &os, const Result &r) {
    return os << "status " << r.status << (r.timed_out ? " (killed after the time limit)" : "") << ", stderr: "
              << r.err;
}

// Forks, points the child's three standard streams where the launch asks, and then reads its pipes
// until both reach their end or the deadline passes. The child is reaped before returning, also
// when it had to be killed.
Result run(const Launch &launch) {
    Result r;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return r;
    if (launch.out == Out::capture || launch.out == Out::count || launch.out == Out::closed_pipe) {
        if (pipe(out_pipe) != 0) return r;
    }
    if (launch.out == Out::closed_pipe) {
        // Closed before the fork, so that neither process holds a reading end. If the child
        // inherited one, its write would fill the pipe instead of raising SIGPIPE.
        close(out_pipe[0]);  // the reader is gone before the child writes
        out_pipe[0] = -1;
    }
    std::vector<std::string> argv = launch.prefix;
    argv.push_back(kIcvconv);
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<char *> cargv;
    // The pointers refer into the strings of argv, so they are taken once that vector is complete.
    // A later insertion could move the strings and leave them dangling.
    for (auto &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    auto sigpipe = signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec. Without this reset icvconv would see a
        // failed write instead of being ended by SIGPIPE, which is what the closed pipe case
        // expects.
        signal(SIGPIPE, SIG_DFL);
        switch (launch.in) {
        case In::null_device: {
            int fd = open("/dev/null", O_RDONLY);
            dup2(fd, 0);
            close(fd);
            break;
        }
        case In::file: {
            int fd = open(launch.in_path.c_str(), O_RDONLY);
            dup2(fd, 0);
            close(fd);
            break;
        }
        case In::closed: close(0); break;
        }
        switch (launch.out) {
        case Out::capture:
        case Out::count:
        case Out::closed_pipe: dup2(out_pipe[1], 1); break;
        case Out::closed: close(1); break;
        case Out::file: {
            int fd = open(launch.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            close(fd);
            break;
        }
        }
        dup2(err_pipe[1], 2);
        // The child's streams now have their own descriptors 0 to 2, so the original pipe ends go.
        // The test above 2 spares the standard streams and also skips the entries that are -1.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd > 2) close(fd);
        execv(cargv[0], cargv.data());
        // Reached only when execv fails; 127 is what shells report for a command they cannot find.
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        _exit(127);
    }
    // The parent has to give up its copies of the writing ends. While it held one, read() could
    // not report the end of the stream and each run would last until its deadline.
    close(err_pipe[1]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);

    // One deadline covers the whole run, so a child that keeps writing a little at a time cannot
    // extend it. The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeout_s);
    std::vector<pollfd> fds;
    if (out_pipe[0] >= 0) fds.push_back({out_pipe[0], POLLIN, 0});
    fds.push_back({err_pipe[0], POLLIN, 0});
    std::vector<char> buf(1 << 16);
    size_t open_fds = fds.size();
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // When poll() times out it leaves no events set, so the loop comes round and ends here. A
        // remainder under one millisecond is cut to 0 and counts as expired. The killed child then
        // shows status 128 + 9 = 137.
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) break;
        for (auto &p : fds) {
            // Finished pipes stay in the vector with descriptor -1, which poll() ignores. POLLHUP
            // must be accepted as well as POLLIN: a pipe whose writers have gone and which holds
            // no data may report just that, and the read() of 0 bytes is what closes it.
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(p.fd, buf.data(), buf.size());
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                --open_fds;
            } else if (p.fd == err_pipe[0]) {
                r.err.append(buf.data(), static_cast<size_t>(n));
            } else {
                r.out_bytes += static_cast<uint64_t>(n);
                if (launch.out == Out::capture) r.out.append(buf.data(), static_cast<size_t>(n));
            }
        }
    }
    for (auto &p : fds)
        if (p.fd >= 0) close(p.fd);
    int wstatus = 0;
    // Collects the child in both cases, the normal end and the kill, so that no zombie is left and
    // wstatus is filled before it is decoded.
    waitpid(pid, &wstatus, 0);
    signal(SIGPIPE, sigpipe);
    // Signals are folded into the status the way shells do it: an end by SIGPIPE, signal 13, gives
    // 141.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

// A scratch directory, removed with everything in it.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the generated name over the X characters, so it needs a writable buffer
        // and not a constant string.
        std::string templ = (fs::temp_directory_path() / "icv-hostile-XXXXXX").string();
        dir_ = mkdtemp(templ.data());
        // mkdtemp creates the directory for its owner alone. Others get read and search
        // permission, so that a run as another user is stopped by the mode of the file under test
        // and not by the directory above it.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ~Scratch() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path &dir() const { return dir_; }
    std::string file(const std::string &name, const std::string &content) const {
        fs::path p = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the content has left its
        // buffer before a child opens the file. An existing file of that name is overwritten.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        // Directory order is unspecified, so a caller that compares the list has to sort it first.
        for (const auto &e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
        return n;
    }

private:
    fs::path dir_;
};

// An empty part is found in any string. The tables below rely on this: a case whose expected
// reason is "" puts no demand on the wording.
bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// googletest builds a new fixture for each test, so each starts with an empty scratch directory. A
// skip in SetUp also keeps the test body from running.
class HostileCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kIcvconv)) GTEST_SKIP() << "icvconv is not built";
    }
    Scratch scratch;
};

// Exit status and message: the failure named once, on one line, with the
// program's name.
void expect_failure(const Result &r, int status, const std::vector<std::string> &parts) {
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.status, status) << r;
    // Searching backwards from position 0 can match at index 0 alone, which makes this a test for
    // a prefix.
    EXPECT_TRUE(r.err.rfind("icvconv: ", 0) == 0) << r;
    for (const auto &p : parts) EXPECT_TRUE(contains(r.err, p)) << "wants \"" << p << "\"; " << r;
}

// ---------------------------------------------------------------------------
// Inputs

TEST_F(HostileCli, InputsThatCannotBeRead) {
    std::string dir = (scratch.dir() / "adir").string();
    fs::create_directory(dir);
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {(scratch.dir() / "missing" / "file").string(), "No such file or directory"},
        {dir, "Is a directory"},
        {"/proc/self/mem", "Input/output error"},  // fails even for root
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Result r = run(Launch({c.path}));
        expect_failure(r, 1, {c.path, c.why});
        EXPECT_EQ(r.out, "");
    }
    // A directory as standard input.
    Result r = run(Launch({"-"}).input(In::file, dir));
    // Opening a directory for reading succeeds, so the child starts normally and the error appears
    // at its first read.
    expect_failure(r, 1, {"standard input", "Is a directory"});
}

TEST_F(HostileCli, FileWithoutReadPermission) {
    std::string path = scratch.file("secret", "A");
    chmod(path.c_str(), 0);
    Launch launch({path});
    if (geteuid() == 0) {
        // Root reads any file: run as nobody instead, when that is possible.
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "root reads any file and setpriv is missing";
        launch.through({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        // A trial run with the same prefix separates two kinds of failure: setpriv or the build
        // directory may refuse the other user, which would otherwise look like a wrong result for
        // the unreadable file.
        Result probe = run(Launch({"--version"}).through(launch.prefix));
        if (probe.status != 0) GTEST_SKIP() << "icvconv cannot run as nobody here: " << probe;
    }
    expect_failure(run(launch), 1, {path, "Permission denied"});
}

TEST_F(HostileCli, ClosedStandardStreams) {
    std::string a = scratch.file("a", "A");
    expect_failure(run(Launch(std::vector<std::string>{}).input(In::closed)), 1, {"standard input"});
    expect_failure(run(Launch({a}).output(Out::closed)), 1, {"standard output"});
    expect_failure(run(Launch({"-o", (scratch.dir() / "o").string(), "-"}).input(In::closed)), 1,
                   {"standard input"});
    EXPECT_FALSE(fs::exists(scratch.dir() / "o")) << "output of a failed run";
}

TEST_F(HostileCli, EmptyFileGivesEmptyOutput) {
    std::string empty = scratch.file("empty", "");
    for (const char *policy : {"--illegal=stop", "--illegal=hex"}) {
        Result r = run(Launch({policy, empty}));
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    std::string out = (scratch.dir() / "out").string();
    // With -o, success on empty input still has to create the file; a program that opened its
    // output at the first write would leave none.
    Result r = run(Launch({"-o", out, empty}));
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
}

// ---------------------------------------------------------------------------
// Random bytes

// How GB18030 frames bytes: the length of the character or bad sequence at p,
// whether it is illegal (bad framing or a four-byte code without a value),
// and whether it maps to a code point.
struct Unit {
    // Length 0 says that the data ends inside a sequence that was well formed so far.
    size_t len;
    bool illegal;
};

// Packs the four bytes with the first one highest, so 81 30 81 30 becomes 0x81308130, and looks
// that key up by binary search. The table must be sorted by ascending key. The search stops at the
// first key that is not smaller, hence the test for equality.
bool has_value4(const unsigned char *p) {
    uint32_t key = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    const mapping_record *end = gbk4_unicode_tab + GBK4_UNICODE_TAB_LEN;
    const mapping_record *it = std::lower_bound(gbk4_unicode_tab, end, key,
                                                [](const mapping_record &rec, uint32_t k) { return rec.key < k; });
    return it != end && it->key == key;
}

// Needs at least one byte at p. A bad sequence runs up to and including the byte that breaks it:
// FF has length 1, 81 20 has 2, 81 30 20 has 3 and 81 30 81 41 has 4. Each length check comes
// before the byte it guards is read. Well-framed two-byte codes count as legal without a table
// lookup.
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
    uint64_t units = 0;    // characters and bad sequences
    uint64_t legal = 0;    // characters with a value
    uint64_t first_illegal = UINT64_MAX;
};

// Steps from unit to unit. For the bytes 41 FF 81 30 0A it finds 41 legal, FF illegal at offset 1
// and 81 30 0A illegal with length 3, so units is 3, legal is 1 and first_illegal is 1.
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

// Random bytes ending in a newline, so that no character is cut at the end.
std::string random_bytes(size_t n, uint64_t seed) {
    std::string s(n, '\0');
    std::mt19937_64 rng(seed);
    // Fills whole groups of eight bytes; a remainder would stay zero, but both callers ask for a
    // multiple of eight. The standard fixes the generator's sequence, so a seed gives the same
    // numbers on each run.
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    // A newline cannot be the second, third or fourth byte of a character. A sequence still open
    // here therefore ends as a bad one, as 81 30 0A does, and is not left incomplete. The string
    // must not be empty.
    s.back() = '\n';
    return s;
}

TEST_F(HostileCli, HundredMegabytesOfRandomBytes) {
    const std::string data = random_bytes(100u << 20, 18030);
    const Census c = census(data);
    std::string path = scratch.file("random", data);

    // Stopping at the first illegal sequence, with its position.
    Result stop = run(Launch({path}).output(Out::count).limit(120));
    // The newline after the number is part of the match, so that a position such as 123 cannot
    // pass for 12.
    expect_failure(stop, 1, {path + ": illegal input sequence at position " + std::to_string(c.first_illegal) + "\n"});

    // Replacing: one replacement character for each bad sequence.
    Result replace = run(Launch({"--illegal=replace", path}).output(Out::count).limit(300));
    EXPECT_EQ(replace.status, 0) << replace;
    EXPECT_EQ(replace.err, "");
    // UCS-4BE takes four bytes for a character, and each unit yields one, either its own or the
    // replacement. Three units such as 41 FF 0A therefore give 12 bytes, while discarding the bad
    // one leaves 8.
    EXPECT_EQ(replace.out_bytes, 4 * c.units);

    // Discarding: only the characters with a value.
    Result discard = run(Launch({"-c", path}).output(Out::count).limit(300));
    EXPECT_EQ(discard.status, 0) << discard;
    EXPECT_EQ(discard.out_bytes, 4 * c.legal);

    // A failing run leaves an existing output file as it was, and no
    // temporary file beside it.
    std::string out = scratch.file("out", "previous content");
    Result failed = run(Launch({"-o", out, path}).limit(120));
    expect_failure(failed, 1, {path});
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous content");
    std::vector<std::string> names = scratch.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "random"}));
}

// Random bytes written as escapes and restored give back the same bytes.
TEST_F(HostileCli, RandomBytesRoundTripThroughEscapes) {
    const std::string data = random_bytes(1u << 20, 7);
    std::string path = scratch.file("random", data);
    std::string ucs = (scratch.dir() / "ucs").string();
    std::string back = (scratch.dir() / "back").string();
    Result there = run(Launch({"--illegal=hex", "-o", ucs, path}).limit(120));
    ASSERT_EQ(there.status, 0) << there;
    // This is the reverse of the default direction, so both code sets have to be named. The
    // restored escapes must become the original bad bytes again, next to the characters that were
    // converted normally.
    Result again = run(Launch({"-f", "UCS-4BE", "-t", "GB18030", "--restore-hex=il", "-o", back, ucs}).limit(120));
    ASSERT_EQ(again.status, 0) << again;
    std::ifstream in(back, std::ios::binary);
    // Compared as a plain condition, so that a mismatch does not print two strings of a megabyte
    // each.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == data) << "round trip differs";
}

// ---------------------------------------------------------------------------
// Outputs

TEST_F(HostileCli, OutputsThatRefuseWrites) {
    std::string a = scratch.file("a", std::string(100000, 'A'));
    expect_failure(run(Launch({a}).output(Out::file, "/dev/full")), 1,
                   {"standard output", "No space left on device"});
    expect_failure(run(Launch({"-o", "/dev/full", a})), 1, {"/dev/full", "No space left on device"});
    // A program that finishes its output by renaming a temporary file over the target would turn
    // the device node into a regular file, which root is able to do.
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device was replaced";
    // A closed pipe ends the program quietly, by SIGPIPE.
    Result broken = run(Launch({a}).output(Out::closed_pipe));
    EXPECT_EQ(broken.status, 128 + SIGPIPE) << broken;
    EXPECT_EQ(broken.err, "");
    expect_failure(run(Launch({"-o", scratch.dir().string(), a})), 1, {scratch.dir().string()});
    std::string nowhere = (scratch.dir() / "missing" / "out").string();
    expect_failure(run(Launch({"-o", nowhere, a})), 1, {nowhere});
}

// ---------------------------------------------------------------------------
// Code set names

TEST_F(HostileCli, CodeSetNamesThatTryToLeaveTheModuleDirectory) {
    // A module outside the directory that a careless host would reach.
    fs::path modules = scratch.dir() / "modules";
    fs::create_directories(modules);
    // The copy is a real module. Joined to the module directory, the name "../x" leads to exactly
    // this file, so a program that accepted the name could convert successfully instead of
    // failing.
    fs::copy_file(std::string(ICV_MODULE_DIR) + "/GB18030@UCS-4BE.so", scratch.dir() / "x@UCS-4BE.so");
    const std::string names[] = {"../x", "/etc/passwd", "a/b", "..", ".", "", "x@y", "x\ny",
                                 "GB18030\\x", "%s%n", std::string(5000, 'A') + "/x"};
    for (const std::string &name : names) {
        for (const char *opt : {"-f", "-t"}) {
            SCOPED_TRACE(std::string(opt) + " " + name);
            Result r = run(Launch({"--module-dir=" + modules.string(), opt, name, "-"}));
            expect_failure(r, 2, {"invalid code set name"});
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
    // A file shorter than n bytes gives a shorter string, without the zero padding of the buffer.
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// A shared library of the system without any of the entry points.
std::string some_shared_library() {
    Dl_info info{};
    // The typed pointer selects the double overload of std::cos. dladdr then names the object that
    // holds this address; an empty result makes the caller leave its case out.
    double (*fn)(double) = std::cos;
    if (dladdr(reinterpret_cast<void *>(fn), &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

TEST_F(HostileCli, ModuleFilesThatAreNotModules) {
    const std::string real = std::string(ICV_MODULE_DIR) + "/GB18030@UCS-4BE.so";
    const std::string module = "GB18030@UCS-4BE.so";
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> make;
        const char *why;  // part of the message
    };
    const std::string lib = some_shared_library();
    std::vector<Case> cases = {
        {"text", [](const fs::path &p) { std::ofstream(p) << "not a library\n"; }, ""},
        {"empty file", [](const fs::path &p) { std::ofstream{p}; }, ""},
        {"truncated module",
         [&](const fs::path &p) { std::ofstream(p, std::ios::binary) << read_prefix(real, 1500); }, ""},
        {"directory", [](const fs::path &p) { fs::create_directory(p); }, "directory"},
        {"dangling link", [](const fs::path &p) { fs::create_symlink("nowhere.so", p); }, ""},
        {"link loop", [](const fs::path &p) { fs::create_symlink(p.filename(), p); }, ""},
        {"named pipe", [](const fs::path &p) { mkfifo(p.c_str(), 0644); }, ""},
        {"link to a device", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }, ""},
    };
    if (!lib.empty())
        cases.push_back({"library without entry points", [&](const fs::path &p) { fs::copy_file(lib, p); },
                         "_icv_open"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A directory of its own for each case, because all of them create their object under the
        // same module name.
        Scratch dir;
        c.make(dir.dir() / module);
        // Opening a named pipe without a writer can block, and /dev/zero has no end. The short
        // limit turns such a hang into a failure after ten seconds.
        Result r = run(Launch({"--module-dir=" + dir.dir().string(), "-"}).limit(10));
        expect_failure(r, 1, {"no conversion from GB18030 to UCS-4BE", c.why});
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(HostileCli, ModuleDirectoriesThatAreNotDirectories) {
    std::string file = scratch.file("file", "x");
    for (const std::string &dir : {file, (scratch.dir() / "missing").string()}) {
        SCOPED_TRACE(dir);
        Result r = run(Launch({"--module-dir=" + dir, "-"}));
        expect_failure(r, 1, {"no conversion from GB18030 to UCS-4BE"});
        Result list = run(Launch({"--module-dir=" + dir, "-l"}));
        expect_failure(list, 1, {dir});
    }
    // An empty directory name counts as a wrong command line, status 2, while a directory that
    // turns out to be unusable is a failed operation, status 1.
    expect_failure(run(Launch({"--module-dir=", "-"})), 2, {"module directory"});
}

}  // namespace
