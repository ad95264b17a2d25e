/* SPDX-License-Identifier: MIT */
// The standard descriptors 0, 1 and 2 as the program found them.
//
// One that is closed at start is reopened on /dev/null, so that no file the
// program opens later takes its number: with standard output closed, a
// temporary output file would otherwise become descriptor 1, and
// "-o /dev/stdout" would name whatever file took that number.  The program
// still treats such a stream as closed: reading or writing it fails with
// EBADF, as it would have.
#pragma once

#include <string>

namespace icvconv {

class StandardStreams {
public:
    // Reopens the closed ones on /dev/null and remembers which they were.
    static StandardStreams occupy_closed();

    // Whether descriptor fd (0, 1 or 2) was closed at start.
    bool was_closed(int fd) const { return fd >= 0 && fd <= 2 && closed_[fd]; }

    // Whether path names a standard descriptor that was closed at start
    // through the process's own descriptor directory (/dev/stdout,
    // /dev/fd/1, /proc/self/fd/1).  path must be a symbolic link inside
    // /proc, as the caller found it.
    bool names_closed(const std::string &proc_link) const;

private:
    bool closed_[3] = {false, false, false};
};

}  // namespace icvconv
