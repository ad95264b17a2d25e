// SPDX-License-Identifier: MIT
#include "support/python_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace icvtest {

// Runs a test script with python3 through the shell and returns what it printed, which be_words
// can then split into 32-bit values. Every failure is recorded in gtest and gives nullopt, so an
// empty Bytes means a script that succeeded without output.
std::optional<Bytes> run_python_oracle(const std::string &script, const std::string &args) {
    static const bool have_python = std::system("command -v python3 >/dev/null 2>&1") == 0;
    if (!have_python) {
        ADD_FAILURE() << "python3 not found: the oracle " << script << " cannot run";
        return std::nullopt;
    }
    std::string command = "python3 '" ICV_SOURCE_DIR "/tests/data/" + script + "'";
    // args goes in unquoted, so the shell splits it into separate arguments.
    if (!args.empty()) command += " " + args;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return std::nullopt;
    }
    Bytes out;
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.insert(out.end(), buf, buf + n);
    // A wait status, not an exit code: on Linux, exit 1 shows as 256.
    const int status = pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << command << " failed (status " << status << ")";
        return std::nullopt;
    }
    return out;
}

std::vector<uint32_t> be_words(const Bytes &dump) {
    std::vector<uint32_t> words;
    words.reserve(dump.size() / 4);
    for (size_t i = 0; i + 4 <= dump.size(); i += 4)
        words.push_back(uint32_t{dump[i]} << 24 | uint32_t{dump[i + 1]} << 16 |
                        uint32_t{dump[i + 2]} << 8 | dump[i + 3]);
    return words;
}

}  // namespace icvtest
