/* SPDX-License-Identifier: MIT */
// The file that "-o PATH" writes, and the directory it lies in.
//
// Symbolic links are followed where open(2) with O_CREAT would follow them:
// to the file at the end of the chain, which is created when it does not
// exist and its directory does.  The link itself is never the file written.
// Whatever the system's settings, a link in a sticky directory that everyone
// may write (/tmp) is followed only when the caller or the directory's owner
// owns it, as with fs.protected_symlinks=1: another user's link there could
// lead anywhere.  Links inside /proc (/dev/stdout leads to /proc/self/fd/1)
// name open files rather than paths; the kernel follows those.
//
// The file is reached through a descriptor of its directory, opened once:
// whatever is checked, created and renamed there is looked up in that one
// directory, so that no link or directory swapped in between can redirect it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "icvconv/standard_streams.h"

namespace icvconv {

// An open file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

struct OutputPath {
    // The directory of the file (O_PATH) and the file's name in it; for a
    // file reached only through /proc, no directory and the /proc link in
    // `file`.
    UniqueFd dir;
    std::string name;
    // The file as a path, for messages and for a file reached through /proc.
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
// closed at start, a refusal for another user's link in a shared directory,
// the error of the lookup otherwise.
OutputPath resolve_output_path(const std::string &path, const StandardStreams &streams);

// Whether the kernel's rule for sticky directories that others may write
// (fs.protected_regular) forbids opening an existing file st of the
// directory dir_st with O_CREAT: it belongs to neither the caller nor the
// directory's owner.
bool is_protected_regular(const struct stat &st, const struct stat &dir_st);

}  // namespace icvconv
