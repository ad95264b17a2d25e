// SPDX-License-Identifier: MIT
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace icvtest {

namespace {

// Forks a program with pipes on its standard input, output and error, then feeds and drains them
// in one poll loop until all are finished or the deadline passes, and finally collects the exit
// status. The pipes must exist before the fork so that both processes hold them; exec_child moves
// the child's ends to 0, 1 and 2, while run_process closes its own copies of those ends. In the
// loop a descriptor of -1 marks a finished stream.
void make_pipe(int fds[2]) {
    // Close-on-exec keeps stray pipe ends out of the program: if it held the write end of its own
    // input, it would never see end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// In the child: descriptors 0, 1 and 2 as the options ask, then the program.
[[noreturn]] void exec_child(const std::string &program, std::vector<char *> &argv,
                             const RunOptions &options, int in_pipe_read, int out_pipe_write,
                             int err_pipe_write) {
    // An ignored signal stays ignored across exec, so the setting made in run_process has to be
    // undone for the program.
    std::signal(SIGPIPE, SIG_DFL);
    int in_fd = in_pipe_read;
    if (options.stdin_path) in_fd = open(options.stdin_path->c_str(), O_RDONLY);
    int out_fd = out_pipe_write;
    if (options.stdout_path)
        out_fd = open(options.stdout_path->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in_fd < 0 || out_fd < 0) _exit(126);
    // Out of the way of 0, 1 and 2 first: when the test itself runs without
    // standard input, a pipe may have been given descriptor 0.
    const int sources[3] = {fcntl(in_fd, F_DUPFD_CLOEXEC, 3), fcntl(out_fd, F_DUPFD_CLOEXEC, 3),
                            fcntl(err_pipe_write, F_DUPFD_CLOEXEC, 3)};
    // dup2 clears close-on-exec on its target, so 0, 1 and 2 survive the exec while the copies
    // from 3 upwards vanish.
    for (int target = 0; target < 3; ++target)
        if (sources[target] < 0 || dup2(sources[target], target) < 0) _exit(126);
    if (options.close_stdin) close(0);
    if (options.close_stdout) close(1);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and unflushed stdio buffers inherited from the test process.
    _exit(127);
}

// Never negative, since poll takes a negative timeout as no limit. Part milliseconds are dropped,
// so 0.9 ms left counts as expired.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

void PrintTo(const RunResult &r, std::ostream *os) {
    *os << "status " << r.status << (r.timed_out ? " (killed after the time limit)" : "")
        << ", stderr: " << r.err;
}

std::ostream &operator<<(std::ostream &os, const RunResult &r) {
    PrintTo(r, &os);
    return os;
}

RunResult run_process(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options) {
    // Writing to a child that has exited must fail with EPIPE, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    make_pipe(in_pipe);
    make_pipe(out_pipe);
    make_pipe(err_pipe);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers refer into argv_strings, which must not change until the exec.
    for (std::string &s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) exec_child(program, argv, options, in_pipe[0], out_pipe[1], err_pipe[1]);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    // For empty input, closing the write end is what gives the child end of file.
    if (options.stdin_path || options.close_stdin || options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    // With the last reader closed, a write by the child raises SIGPIPE; if that kills it, the
    // status is 128 + 13 = 141.
    if (options.stdout_reader_gone) {
        close(out_fd);
        out_fd = -1;
    }

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    size_t written = 0;
    char buf[65536];
    while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        const int wait_ms = remaining_ms(deadline);
        if (wait_ms == 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, n, wait_ms) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fd == in_fd) {
                ssize_t w =
                    write(fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A failed write, as when the child has exited, only ends the feeding; its output
                // is still collected.
                if (w < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                ssize_t r = read(fd, buf, sizeof buf);
                if (r > 0) {
                    if (fd == err_fd) {
                        result.err.append(buf, static_cast<size_t>(r));
                    } else {
                        result.out_bytes += static_cast<uint64_t>(r);
                        if (options.keep_stdout) result.out.append(buf, static_cast<size_t>(r));
                    }
                } else if (r == 0 || errno != EINTR) {
                    close(fd);
                    (fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    // Descriptors are still open here only after a timeout.
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace icvtest
