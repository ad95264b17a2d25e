// The file that "-o PATH" writes.
//
// Symbolic links are followed the way open(2) with O_CREAT follows them: to
// the file at the end of the chain, which is created when it does not exist
// and its directory does.  The link itself is never the file written.  Links
// inside /proc (/dev/stdout leads to /proc/self/fd/1) name open files rather
// than paths; the kernel follows those.
#pragma once

#include <sys/stat.h>

#include <string>

#include "icvconv/standard_streams.h"

namespace icvconv {

struct OutputPath {
    // The file to write: a path without a symbolic link at its end.  For a
    // file reached through /proc that has no usable name of its own (a
    // pipe, a deleted file), the /proc link itself.
    std::string file;
    // Whether the file exists; then st describes it.
    bool exists = false;
    struct stat st {};
    // The file was reached through /proc and cannot be named otherwise.
    bool by_descriptor = false;
};

// The directory part of path, "." when there is none.
std::string directory_of(const std::string &path);

// Throws Failure: "No such file or directory" when the directory of the file
// to create is missing, "Bad file descriptor" for a standard stream that was
// closed at start, the error of lstat or readlink otherwise.
OutputPath resolve_output_path(const std::string &path, const StandardStreams &streams);

}  // namespace icvconv
