// SPDX-License-Identifier: MIT
// icvconv -o and the files users care about: symbolic links, devices and
// pipes, write-protected files, hard links, owners, read-only directories,
// signals, a file-size limit and closed standard descriptors.  Whatever
// happens, a failed or interrupted run leaves the old file as it was and no
// temporary file behind, and the file written is the one open(2) would
// write.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "e2e_support.h"

namespace fs = std::filesystem;

namespace icvtest {
namespace {

struct stat stat_of(const fs::path &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    return st;
}

class OutputTargetTest : public ScratchDirTest {
protected:
    fs::path file(const std::string &name, const std::string &content) {
        write_file(dir_ / name, content);
        return dir_ / name;
    }
};

TEST_F(OutputTargetTest, DanglingSymbolicLinkGetsItsTargetCreated) {
    fs::create_symlink("made", dir_ / "link");
    RunResult r = icvconv({"-o", (dir_ / "link").string()}, std::string("A"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(read_file(dir_ / "made"), ucs4be_ascii("A"));

    // A chain of links, the last one dangling, across directories.
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("../link2", dir_ / "sub" / "link1");
    fs::create_symlink("sub/far", dir_ / "link2");
    RunResult chain = icvconv({"-o", (dir_ / "sub" / "link1").string()}, std::string("B"));
    EXPECT_EQ(chain.status, 0) << chain.err;
    EXPECT_EQ(read_file(dir_ / "sub" / "far"), ucs4be_ascii("B"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "sub" / "link1"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link2"));
}

TEST_F(OutputTargetTest, DanglingSymbolicLinkIntoAMissingDirectoryIsAnError) {
    fs::create_symlink("missing/made", dir_ / "link");
    RunResult r = icvconv({"-o", (dir_ / "link").string()}, std::string("A"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + (dir_ / "link").string() + ": No such file or directory\n");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"link"});
}

TEST_F(OutputTargetTest, SymbolicLinkToAFileIsWrittenThrough) {
    fs::path target = file("target", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, dir_ / "absolute");
    fs::create_symlink("absolute", dir_ / "relative");
    RunResult r = icvconv({"-o", (dir_ / "relative").string()}, std::string("AB"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "relative"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "absolute"));
    EXPECT_EQ(read_file(target), ucs4be_ascii("AB"));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// /dev/stdout leads through /proc/self/fd/1 to whatever standard output is.
TEST_F(OutputTargetTest, DevStdoutIsWrittenDirectly) {
    RunResult to_pipe = icvconv({"-o", "/dev/stdout"}, std::string("A"));
    EXPECT_EQ(to_pipe.status, 0) << to_pipe.err;
    EXPECT_EQ(to_pipe.out, ucs4be_ascii("A"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

    // Standard output redirected to a file: the file gets the output.
    fs::path redirected = file("redirected", "");
    RunOptions options;
    options.input = "AB";
    options.stdout_path = redirected.string();
    RunResult to_file = icvconv({"-o", "/dev/stdout"}, options);
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(read_file(redirected), ucs4be_ascii("AB"));
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"redirected"});
}

// With standard output closed, /dev/stdout names nothing: no file that the
// program opens may stand in for it.
TEST_F(OutputTargetTest, ClosedStandardOutputIsNotAFileToWrite) {
    fs::path input = file("in", "A");
    fs::create_symlink("/proc/self/fd/1", dir_ / "stdout-link");
    ChildSetup closed;
    closed.closed_fds = {1};
    for (const std::string &out : {std::string("/dev/stdout"), (dir_ / "stdout-link").string()}) {
        RunResult r = run_child(kIcvconv, with_pair({"-o", out, input.string()}), closed);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.err, "icvconv: " + out + ": Bad file descriptor\n");
    }
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "stdout-link"));
    EXPECT_EQ(read_file(input), "A");

    // Closed standard streams do not disturb a conversion between files.
    closed.closed_fds = {0, 1};
    RunResult r =
        run_child(kIcvconv, with_pair({"-o", (dir_ / "out").string(), input.string()}), closed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "out"), ucs4be_ascii("A"));
}

TEST_F(OutputTargetTest, WriteProtectedFileIsRefusedBeforeConverting) {
    Unprivileged user(dir_);
    fs::path protected_file = file("protected", "old");
    fs::permissions(protected_file,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Unprivileged::give_to_nobody(dir_);
    Unprivileged::give_to_nobody(protected_file);
    // The missing input shows that nothing was converted.
    ChildSetup as_nobody;
    as_nobody.prefix = user.prefix();
    RunResult r = run_child(user.icvconv(),
                            user.args({"-o", protected_file.string(), (dir_ / "missing").string()}),
                            as_nobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + protected_file.string() + ": Permission denied\n");
    EXPECT_EQ(read_file(protected_file), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"protected", "unprivileged-bin"}));
}

TEST_F(OutputTargetTest, HardLinksKeepSharingTheFile) {
    fs::path original = file("original", "old");
    fs::create_hard_link(original, dir_ / "link");
    const ino_t inode = stat_of(original).st_ino;
    RunResult r = icvconv({"-o", original.string()}, std::string("AB"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(original), ucs4be_ascii("AB"));
    EXPECT_EQ(read_file(dir_ / "link"), ucs4be_ascii("AB"));
    EXPECT_EQ(stat_of(original).st_ino, inode);
    EXPECT_EQ(stat_of(original).st_nlink, 2u);

    // A shorter result leaves nothing of the longer old text.
    RunResult shorter = icvconv({"-o", (dir_ / "link").string()}, std::string("C"));
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(read_file(original), ucs4be_ascii("C"));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"link", "original"}));
}

// Root gives the new file the old one's owner, group and mode.
TEST_F(OutputTargetTest, OwnerGroupAndModeAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file owned by another user";
    fs::path owned = file("owned", "old");
    Unprivileged::give_to_nobody(owned);
    chmod(owned.c_str(), 02640);
    RunResult r = icvconv({"-o", owned.string()}, std::string("A"));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st = stat_of(owned);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(read_file(owned), ucs4be_ascii("A"));
}

// A user who may write another user's file but cannot give a new file that
// owner: the file is updated in place.
TEST_F(OutputTargetTest, FileOfAnotherOwnerIsUpdatedInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file owned by another user";
    Unprivileged user(dir_);
    fs::permissions(dir_, fs::perms::all);  // nobody may create the temporary file
    fs::path roots = file("roots", "old");
    chmod(roots.c_str(), 0666);
    const ino_t inode = stat_of(roots).st_ino;
    ChildSetup as_nobody;
    as_nobody.prefix = user.prefix();
    Child child(user.icvconv(), user.args({"-o", roots.string()}), as_nobody);
    child.write_stdin("AB");
    RunResult r = child.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st = stat_of(roots);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(read_file(roots), ucs4be_ascii("AB"));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"roots", "unprivileged-bin"}));
}

// Each way of writing a regular file: a failed conversion leaves it as it was.
TEST_F(OutputTargetTest, FailedConversionKeepsTheOldFile) {
    fs::path bad = file("bad", "AB\x80");
    struct Case {
        const char *what;
        bool hard_link;
    } cases[] = {{"replaced by rename", false}, {"updated in place", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::path out = file("out", "old contents");
        if (c.hard_link) fs::create_hard_link(out, dir_ / "out-link");
        RunResult r = icvconv({"-o", out.string(), bad.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "icvconv: " + bad.string() + ": illegal input sequence at position 2\n" +
                             "icvconv: " + out.string() +
                             ": not written, as the conversion failed\n");
        EXPECT_EQ(read_file(out), "old contents");
        std::vector<std::string> expected{"bad", "out"};
        if (c.hard_link) expected.push_back("out-link");
        EXPECT_EQ(names_in(dir_), expected);
        fs::remove(dir_ / "out-link");
    }
}

TEST_F(OutputTargetTest, NoTempFileWritesTheFileDirectly) {
    fs::path bad = file("bad", "AB\x80");
    fs::path out = file("out", "old contents");
    // What came before the failure stays: the trade-off --no-temp-file accepts.
    RunResult failed = icvconv({"--no-temp-file", "-o", out.string(), bad.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "icvconv: " + bad.string() + ": illegal input sequence at position 2\n");
    EXPECT_EQ(read_file(out), ucs4be_ascii("AB"));

    RunResult ok = icvconv({"--no-temp-file", "-o", out.string()}, std::string("C"));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_file(out), ucs4be_ascii("C"));

    // An input that is the output is still refused before the file is emptied.
    RunResult same = icvconv({"--no-temp-file", "-o", out.string(), out.string()});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(read_file(out), ucs4be_ascii("C"));

    RunResult alone = icvconv({"--no-temp-file"}, std::string("A"));
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err,
              "icvconv: --no-temp-file needs an output file (-o)\n"
              "Try 'icvconv --help' for more information.\n");

    // The old name still works, with a warning: users read it as sed -i.
    RunResult old_name = icvconv({"--in-place", "-o", out.string()}, std::string("D"));
    EXPECT_EQ(old_name.status, 0) << old_name.err;
    EXPECT_EQ(read_file(out), ucs4be_ascii("D"));
    EXPECT_EQ(old_name.err,
              "icvconv: warning: --in-place is deprecated and will go: it is called "
              "--no-temp-file now (to convert files onto themselves, use -i)\n");
}

// No temporary file can be made beside the target: refused with the reason
// and the directory, unless --no-temp-file says to write the file directly.
TEST_F(OutputTargetTest, ReadOnlyDirectoryWithAWritableTarget) {
    Unprivileged user(dir_);
    fs::path ro = dir_ / "ro";
    fs::create_directory(ro);
    fs::path target = ro / "target";
    write_file(target, "old");
    Unprivileged::give_to_nobody(ro);
    Unprivileged::give_to_nobody(target);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
    ChildSetup as_nobody;
    as_nobody.prefix = user.prefix();

    Child refused(user.icvconv(), user.args({"-o", target.string()}), as_nobody);
    refused.write_stdin("A");
    RunResult r = refused.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + target.string() +
                         ": not written: cannot create a temporary file in " + ro.string() +
                         ": Permission denied (--no-temp-file writes " + target.string() +
                         " directly)\n");
    EXPECT_EQ(read_file(target), "old");

    Child direct(user.icvconv(), user.args({"--no-temp-file", "-o", target.string()}), as_nobody);
    direct.write_stdin("A");
    RunResult d = direct.wait();
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(read_file(target), ucs4be_ascii("A"));
    EXPECT_EQ(names_in(ro), std::vector<std::string>{"target"});
}

// No room for a second copy: on a small file system of its own (a tmpfs in a
// mount namespace of the test's own), the old file fills most of the room.
TEST_F(OutputTargetTest, NoRoomForATemporaryCopy) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    fs::path small = dir_ / "small";
    fs::create_directory(small);
    fs::path input = file("in", std::string(10000, 'A'));  // 40000 bytes of UCS-4BE
    write_file(dir_ / "expected", ucs4be_ascii(std::string(10000, 'A')));
    const std::string script = R"(
        mount -t tmpfs -o size=64k tmpfs "$1" || exit 100
        head -c 40000 /dev/zero | tr '\0' o > "$1/target"
        cp "$1/target" "$3/old"
        "$2" -f GB18030 -t UCS-4BE -o "$1/target" "$4"
        echo "staged $?"
        cmp -s "$1/target" "$3/old" && echo kept
        ls -A "$1"
        "$2" -f GB18030 -t UCS-4BE --no-temp-file -o "$1/target" "$4"
        echo "in place $?"
        cmp -s "$1/target" "$3/expected" && echo written
    )";
    RunResult r = run_child("/usr/bin/unshare",
                            {"-m", "/bin/sh", "-c", script, "sh", small.string(), kIcvconv,
                             dir_.string(), input.string()},
                            ChildSetup{});
    if (r.status == 100) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
    const std::string target = (small / "target").string();
    EXPECT_EQ(r.err, "icvconv: " + target + ": not written: writing its temporary copy in " +
                         small.string() +
                         " failed: No space left on device (--no-temp-file writes " + target +
                         " directly)\n");
    EXPECT_EQ(r.out, "staged 1\nkept\ntarget\nin place 0\nwritten\n");
}

TEST_F(OutputTargetTest, LongNameGetsAShortTemporaryName) {
    fs::path out = dir_ / std::string(250, 'n');
    RunResult r = icvconv({"-o", out.string()}, std::string("A"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out), ucs4be_ascii("A"));
}

// Waits until the run has made its temporary file in dir.
bool wait_for_temporary_file(const fs::path &dir) {
    for (int i = 0; i < 1000; ++i) {
        for (const std::string &name : names_in(dir))
            if (name.find(".icvconv-") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(OutputTargetTest, SignalsRemoveTheTemporaryFile) {
    fs::path out = file("out", "old");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        Child child(kIcvconv, {"-o", out.string()}, ChildSetup{});
        child.write_stdin("AB");
        ASSERT_TRUE(wait_for_temporary_file(dir_));
        child.send(sig);
        RunResult r = child.wait();
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(read_file(out), "old");
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out"});
    }
}

// nohup, or a shell's background job: a signal ignored at start stays
// ignored, and the run completes.
TEST_F(OutputTargetTest, IgnoredSignalsStayIgnored) {
    fs::path out = file("out", "old");
    struct Case {
        int sig;
        bool through_nohup;
    } cases[] = {{SIGHUP, true}, {SIGINT, false}, {SIGQUIT, false}, {SIGTERM, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        ChildSetup setup;
        if (c.through_nohup)
            setup.prefix = {"/usr/bin/nohup"};
        else
            setup.ignored_signals = {c.sig};
        Child child(kIcvconv, with_pair({"-o", out.string()}), setup);
        child.write_stdin("AB");
        ASSERT_TRUE(wait_for_temporary_file(dir_));
        child.send(c.sig);
        child.write_stdin("C");
        RunResult r = child.wait();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(out), ucs4be_ascii("ABC"));
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out"});
    }
}

// A file-size limit makes the write fail with a message, and the old file
// stays.
TEST_F(OutputTargetTest, FileSizeLimit) {
    fs::path input = file("in", std::string(10000, 'A'));
    fs::path out = file("out", "old");
    ChildSetup limited;
    limited.file_size_limit = 1000;
    RunResult r = run_child(kIcvconv, {"-o", out.string(), input.string()}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "icvconv: " + out.string() + ": not written: writing its temporary copy in " +
                         dir_.string() + " failed: File too large\n");
    EXPECT_EQ(read_file(out), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"in", "out"}));

    limited.stdout_path = (dir_ / "stdout").string();
    RunResult to_stdout = run_child(kIcvconv, {input.string()}, limited);
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_EQ(to_stdout.err, "icvconv: write error on standard output: File too large\n");
}

namespace shared_dir {

constexpr uid_t kNobody = 65534;

// A sticky directory that everyone may write, like /tmp.
fs::path make_shared(const fs::path &dir) {
    fs::path shared = dir / "shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    return shared;
}

}  // namespace shared_dir

// Another user's link in a directory like /tmp could lead root anywhere: it
// is not followed, whatever fs.protected_symlinks says.  Links the caller or
// the directory's owner owns are, and so are links elsewhere.
TEST_F(OutputTargetTest, ForeignLinkInASharedDirectoryIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    fs::path input = file("in", "A");
    fs::path shared = shared_dir::make_shared(dir_);
    fs::create_directory(dir_ / "private");
    chmod((dir_ / "private").c_str(), 0700);
    write_file(dir_ / "private" / "file", "secret");
    fs::create_symlink(dir_ / "private" / "file", shared / "planted");
    ASSERT_EQ(lchown((shared / "planted").c_str(), shared_dir::kNobody, shared_dir::kNobody), 0);

    for (bool direct : {false, true}) {
        std::vector<std::string> args = {"-o", (shared / "planted").string(), input.string()};
        if (direct) args.insert(args.begin(), "--no-temp-file");
        RunResult r = icvconv(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "icvconv: " + (shared / "planted").string() +
                      ": not following a symbolic link that another user owns in a directory "
                      "others may write (Permission denied)\n");
        EXPECT_EQ(read_file(dir_ / "private" / "file"), "secret");
        EXPECT_TRUE(fs::is_symlink(shared / "planted"));
    }

    // The caller's own link there is followed, and so is another user's link
    // in a directory that is not shared.
    fs::create_symlink(dir_ / "private" / "file", shared / "mine");
    RunResult mine = icvconv({"-o", (shared / "mine").string(), input.string()});
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(read_file(dir_ / "private" / "file"), ucs4be_ascii("A"));
    fs::create_symlink("private/file", dir_ / "theirs");
    ASSERT_EQ(lchown((dir_ / "theirs").c_str(), shared_dir::kNobody, shared_dir::kNobody), 0);
    RunResult theirs = icvconv({"-f", "UCS-4BE", "-t", "GB18030", "-o", (dir_ / "theirs").string()},
                               ucs4be_ascii("B"));
    EXPECT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(read_file(dir_ / "private" / "file"), "B");
}

// The same rule for a user without root's rights: a link of the directory's
// owner is followed, one of a third user is not.
TEST_F(OutputTargetTest, SharedDirectoryLinksForAnUnprivilegedUser) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
    UnprivilegedIcvconv nobody(dir_);
    fs::path shared = shared_dir::make_shared(dir_);
    fs::create_directory(dir_ / "theirs");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), shared_dir::kNobody, shared_dir::kNobody), 0);
    fs::create_symlink(dir_ / "theirs" / "out", shared / "owners");  // root's, like the directory
    fs::create_symlink(dir_ / "theirs" / "out", shared / "third");
    ASSERT_EQ(lchown((shared / "third").c_str(), 4242, 4242), 0);

    RunOptions a, b;
    a.input = "A";
    b.input = "B";
    RunResult owners = nobody({"-o", (shared / "owners").string()}, a);
    EXPECT_EQ(owners.status, 0) << owners.err;
    EXPECT_EQ(read_file(dir_ / "theirs" / "out"), ucs4be_ascii("A"));
    RunResult third = nobody({"-o", (shared / "third").string()}, b);
    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.err.find("not following a symbolic link that another user owns"),
              std::string::npos)
        << third.err;
    EXPECT_EQ(read_file(dir_ / "theirs" / "out"), ucs4be_ascii("A"));
}

// Another user's file in a shared directory is not replaced (the rule of
// fs.protected_regular): it could be a trap laid for the caller's output.
TEST_F(OutputTargetTest, ForeignFileInASharedDirectoryIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    fs::path input = file("in", "A");
    fs::path shared = shared_dir::make_shared(dir_);
    write_file(shared / "theirs", "theirs");
    ASSERT_EQ(chown((shared / "theirs").c_str(), shared_dir::kNobody, shared_dir::kNobody), 0);
    for (const char *how : {"-o", "--no-temp-file"}) {
        std::vector<std::string> args = {"-o", (shared / "theirs").string(), input.string()};
        if (std::string(how) != "-o") args.insert(args.begin(), how);
        RunResult r = icvconv(args);
        EXPECT_EQ(r.status, 1) << how;
        EXPECT_EQ(r.err,
                  "icvconv: " + (shared / "theirs").string() +
                      ": not replacing a file that another user owns in a directory others may "
                      "write (Permission denied)\n");
        EXPECT_EQ(read_file(shared / "theirs"), "theirs");
    }
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"theirs"});
    // A new file there is fine.
    RunResult fresh = icvconv({"-o", (shared / "new").string(), input.string()});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
}

// The temporary copy, named through /dev/fd, is refused as an input like the
// output itself; otherwise the run would read what it writes without end.
TEST_F(OutputTargetTest, TemporaryFileIsNotAnInput) {
    fs::path input = file("in", "A");
    bool refused_as_temporary = false;
    for (int fd = 3; fd <= 6; ++fd) {
        const std::string self = "/dev/fd/" + std::to_string(fd);
        RunOptions options;
        options.timeout = std::chrono::seconds(20);
        // Started with only the standard descriptors open, so that the
        // program's own come next: its directory's, then the temporary file's.
        RunResult r = run_process(
            "/bin/sh",
            {"-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; exec \"$@\"", "sh", kIcvconv, "-f",
             "GB18030", "-t", "UCS-4BE", "-o", (dir_ / "new").string(), input.string(), self},
            options);
        ASSERT_FALSE(r.timed_out) << self;
        EXPECT_EQ(r.status, 1) << self << ": " << r.err;
        if (r.err.find(self + ": input file is the temporary copy of the output file " +
                       (dir_ / "new").string()) != std::string::npos)
            refused_as_temporary = true;
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"in"}) << self;
    }
    EXPECT_TRUE(refused_as_temporary);
}

// A file with other hard links keeps its inode: the new contents are copied
// into it.  A signal during that copy waits for its end, so the file is whole
// and new, and the exit status still tells of the signal.  A test build of
// the program raises the signal after the first block of the copy.
TEST_F(OutputTargetTest, SignalDuringTheCopyIntoAKeptInodeWaitsForIt) {
    const std::string text(100000, 'n');  // 400000 bytes of UCS-4BE: several blocks
    fs::path input = file("in", text);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::path out = file("out", std::string(500000, 'o'));
        fs::remove(dir_ / "link");
        fs::create_hard_link(out, dir_ / "link");
        RunResult r =
            run_process("/usr/bin/env", {"ICVCONV_TEST_SIGNAL_IN_COPY=" + std::to_string(sig),
                                         ICVCONV_TEST_HOOKS_PATH, "-f", "GB18030", "-t", "UCS-4BE",
                                         "-o", out.string(), input.string()});
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_TRUE(read_file(out) == ucs4be_ascii(text));
        EXPECT_EQ(stat_of(out).st_ino, stat_of(dir_ / "link").st_ino);
        EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"in", "link", "out"}));
    }
}

// "-o -" is standard output, as for iconv(1); no file named "-" appears.
TEST_F(OutputTargetTest, DashIsStandardOutput) {
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    RunResult r = icvconv({"-o", "-"}, std::string("A"));
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ucs4be_ascii("A"));
    EXPECT_TRUE(names_in(dir_).empty());
}

}  // namespace
}  // namespace icvtest
