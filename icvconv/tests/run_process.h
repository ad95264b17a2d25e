// Runs a program as a child process with given standard input, and collects
// its standard output, standard error and exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icvtest {

struct RunOptions {
    std::string input;                      // written to the child's standard input
    std::optional<std::string> stdin_path;  // instead of input: this file
    std::optional<std::string> stdout_path; // instead of a pipe: this file (O_APPEND)
    bool close_stdout = false;              // stdout is a pipe whose reader is gone
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

RunResult run_process(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options = {});

}  // namespace icvtest
