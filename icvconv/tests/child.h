/* SPDX-License-Identifier: MIT */
// A child process for the tests that need more control than run_process
// gives: signal dispositions and a file-size limit set before exec, closed
// standard descriptors, a standard input kept open while the test sends
// signals, a reader of standard output that goes away after a few bytes, a
// command prefix (setpriv, to run as another user), and a time limit.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "run_process.h"

namespace icvtest {

struct ChildSetup {
    std::vector<std::string> prefix;          // run as prefix... program args...
    std::vector<int> ignored_signals;         // SIG_IGN in the child
    std::optional<rlim_t> file_size_limit;    // RLIMIT_FSIZE, in bytes
    std::vector<int> closed_fds;              // of 0, 1 and 2
    std::optional<std::string> stdin_path;    // else a pipe the test writes
    std::optional<std::string> stdout_path;   // else a pipe the test reads
    std::optional<size_t> stdout_read_limit;  // close the pipe after this many bytes
    int timeout_seconds = 60;                 // then the child is killed
};

class Child {
public:
    Child(const std::string &program, const std::vector<std::string> &args,
          const ChildSetup &setup);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    // Kills and reaps a child that is still running.
    ~Child();

    void write_stdin(const std::string &data);
    void close_stdin();
    void send(int sig);
    // Collects standard output and error until the child exits.  status is
    // the exit status, or 128 + the signal that ended it; a child killed for
    // exceeding the time limit gives -1.
    RunResult wait();

private:
    pid_t pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::optional<size_t> read_limit_;
    int timeout_seconds_;
};

// Runs to the end, with nothing on standard input.
RunResult run_child(const std::string &program, const std::vector<std::string> &args,
                    const ChildSetup &setup);

}  // namespace icvtest
