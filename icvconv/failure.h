/* SPDX-License-Identifier: MIT */
// Failures that end the run with exit status 1.  The message is printed
// after "icvconv: ".
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace icvconv {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure whose message already says what became of the output file, so
// that no "not written" line follows it.
class OutputFailure : public Failure {
public:
    using Failure::Failure;
};

// A write to a pipe whose reader has gone, with SIGPIPE ignored: the run ends
// quietly with the status that SIGPIPE would have given.
class BrokenPipe : public std::exception {
public:
    const char *what() const noexcept override { return "broken pipe"; }
};

// "NAME: strerror(err)".
std::string errno_message(const std::string &name, int err);

}  // namespace icvconv
