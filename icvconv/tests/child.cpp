// SPDX-License-Identifier: MIT
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace icvtest {

namespace {

// Runs one program under pipes and collects its output and how it ended. The constructor makes
// three pipes, forks and leaves the child side to exec_child; the parent keeps one end of each
// pipe. A test may then write input and send signals before wait(), which closes the input, reads
// both outputs until they end or time runs out, and reaps the child. wait() sets pid_ to -1, and
// the destructor relies on that to tell whether there is still a process to kill.
void make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char **argv, const ChildSetup &setup, int in_fd, int out_fd,
                             int err_fd) {
    // Ignored signals stay ignored across exec, and the constructor has set SIGPIPE to be ignored
    // in the parent. Without this reset the program would get EPIPE instead of being ended by the
    // signal. The requested ignores must come after it.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    for (int sig : setup.ignored_signals) signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.file_size_limit) {
        struct rlimit limit {
            *setup.file_size_limit, *setup.file_size_limit
        };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An open of stdin_path or stdout_path that failed in the parent ends here as status 126.
    if (in_fd < 0 || out_fd < 0) _exit(126);
    // The copies made by dup2 do not carry O_CLOEXEC, so 0, 1 and 2 survive exec while the
    // original descriptors vanish.
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Must follow the dup2 calls, which would open these numbers again.
    for (int fd : setup.closed_fds) close(fd);
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

Child::Child(const std::string &program, const std::vector<std::string> &args,
             const ChildSetup &setup)
    : read_limit_(setup.stdout_read_limit), timeout_seconds_(setup.timeout_seconds) {
    // Writing to a child that has exited must fail with EPIPE, not kill us.
    signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    make_pipe(in_pipe);
    make_pipe(out_pipe);
    make_pipe(err_pipe);

    std::vector<std::string> words = setup.prefix;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers refer into words, so words must be complete before this loop and stay unchanged
    // until the fork.
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Opened before fork: the child may not allocate.
    int in_fd =
        setup.stdin_path ? open(setup.stdin_path->c_str(), O_RDONLY | O_CLOEXEC) : in_pipe[0];
    int out_fd = setup.stdout_path ? open(setup.stdout_path->c_str(),
                                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                                   : out_pipe[1];

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) exec_child(argv.data(), setup, in_fd, out_fd, err_pipe[1]);

    if (setup.stdin_path && in_fd >= 0) close(in_fd);
    if (setup.stdout_path && out_fd >= 0) close(out_fd);
    // The parent must drop the child's ends: with its own copy of a write end open, read would
    // never report end of file and wait() would run into the time limit.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

Child::~Child() {
    // Skipped after wait(), when pid_ is -1; kill(-1, ...) would signal every process the caller
    // may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_fd_, out_fd_, err_fd_})
        if (fd >= 0) close(fd);
}

void Child::write_stdin(const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(in_fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // the child has stopped reading
        done += static_cast<size_t>(n);
    }
}

void Child::close_stdin() {
    if (in_fd_ >= 0) close(in_fd_);
    in_fd_ = -1;
}

void Child::send(int sig) { kill(pid_, sig); }

RunResult Child::wait() {
    // A program that reads its input to the end would otherwise never finish.
    close_stdin();
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
    bool timed_out = false;
    char buf[65536];
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
        // Both pipes are watched together, so a child that fills one cannot block while the parent
        // waits on the other.
        pollfd fds[2];
        nfds_t n = 0;
        if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
        if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
        if (poll(fds, n, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            // A reference to the member, so that setting fd to -1 below also ends the outer loop's
            // interest in that pipe.
            int &fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
            std::string &sink = &fd == &out_fd_ ? result.out : result.err;
            size_t want = sizeof buf;
            // With a limit of 1, one byte is read and the pipe closed, and the child's next write
            // finds no reader. A limit of 0 closes it without reading.
            if (&fd == &out_fd_ && read_limit_)
                want = std::min(want, *read_limit_ - result.out.size());
            ssize_t r = want > 0 ? read(fd, buf, want) : 0;
            if (r > 0) sink.append(buf, static_cast<size_t>(r));
            if (r == 0 || (r < 0 && errno != EINTR) ||
                (&fd == &out_fd_ && read_limit_ && result.out.size() >= *read_limit_)) {
                close(fd);
                fd = -1;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by SIGPIPE (13) gives 128 + 13 = 141.
    result.status = timed_out            ? -1
                    : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
                                         : 128 + WTERMSIG(wstatus);
    return result;
}

RunResult run_child(const std::string &program, const std::vector<std::string> &args,
                    const ChildSetup &setup) {
    Child child(program, args, setup);
    return child.wait();
}

}  // namespace icvtest
