/* SPDX-License-Identifier: MIT */
// Runs a program as a child process with given standard input, and collects
// its standard output, standard error and exit status, within a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace icvtest {

struct RunOptions {
    std::string input;                       // written to the child's standard input
    std::optional<std::string> stdin_path;   // instead of input: this file
    bool close_stdin = false;                // instead of input: descriptor 0 closed
    std::optional<std::string> stdout_path;  // instead of a pipe: this file (O_APPEND)
    bool close_stdout = false;               // instead of a pipe: descriptor 1 closed
    bool stdout_reader_gone = false;         // stdout is a pipe whose reader is gone
    bool keep_stdout = true;                 // false: standard output only counted
    std::chrono::seconds timeout{60};        // then the child is killed
};

struct RunResult {
    int status = -1;         // exit status, or 128 + signal number
    bool timed_out = false;  // killed after the time limit
    std::string out;         // standard output (when kept)
    uint64_t out_bytes = 0;  // bytes written to standard output
    std::string err;
};

// "status 1, stderr: ...": how gtest shows a RunResult in a failure message.
void PrintTo(const RunResult &r, std::ostream *os);
std::ostream &operator<<(std::ostream &os, const RunResult &r);

RunResult run_process(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options = {});

}  // namespace icvtest
