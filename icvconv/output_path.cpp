// SPDX-License-Identifier: MIT
#include "icvconv/output_path.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "icvconv/failure.h"

namespace fs = std::filesystem;

namespace icvconv {

// The old descriptor is closed before the new one is taken, and release() leaves the source at -1,
// so one object owns each number. Without the self-test, a self-move would close the descriptor
// and then keep its number.
UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

std::string directory_of(const std::string &path) {
    // "out.txt" has an empty parent and gives ".", while "/out.txt" gives "/" and "a/b/" gives
    // "a/b".
    std::string dir = fs::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

bool is_protected_regular(const struct stat &st, const struct stat &dir_st) {
    // Group write is enough here, unlike in check_link_may_be_followed(): a directory of mode 1770
    // counts as shared for this rule but not for links.
    const bool shared =
        (dir_st.st_mode & S_ISVTX) != 0 && (dir_st.st_mode & (S_IWOTH | S_IWGRP)) != 0;
    return shared && st.st_uid != geteuid() && st.st_uid != dir_st.st_uid;
}

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool in_procfs(int dir) {
    struct statfs fs {};
    // A failed fstatfs() counts as not being in /proc.
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

std::string read_link(int dir, const std::string &name, const std::string &shown) {
    char target[PATH_MAX];
    ssize_t n = readlinkat(dir, name.c_str(), target, sizeof target - 1);
    if (n < 0) throw Failure(errno_message(shown, errno));
    // readlinkat() adds no terminating null, so the length has to come from its result.
    return std::string(target, static_cast<size_t>(n));
}

// The last part of path, "." for one that ends in a directory.
std::string last_name(const std::string &path) {
    // For "a/b/" this gives ".", looked up in the "a/b" that directory_of() returns, so a trailing
    // slash leads to the directory itself.
    std::string name = fs::path(path).filename().string();
    return name.empty() ? "." : name;
}

UniqueFd open_directory(const std::string &dir, const std::string &shown) {
    // O_PATH needs no read permission on the directory, and the descriptor still serves the *at()
    // calls.
    UniqueFd fd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw Failure(errno_message(shown, errno));
    return fd;
}

// The kernel's rule for links in sticky directories that everyone may
// write (fs.protected_symlinks=1), applied whatever the setting.
void check_link_may_be_followed(int dir, const struct stat &link, const std::string &shown) {
    struct stat dir_st {};
    if (fstat(dir, &dir_st) != 0) throw Failure(errno_message(shown, errno));
    const bool shared = (dir_st.st_mode & S_ISVTX) != 0 && (dir_st.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != geteuid() && link.st_uid != dir_st.st_uid)
        throw Failure(shown +
                      ": not following a symbolic link that another user owns in a "
                      "directory others may write (" +
                      std::strerror(EACCES) + ")");
}

// A link in /proc: what the kernel reaches through it.
OutputPath resolve_proc_link(const std::string &link, int dir, const std::string &name,
                             const std::string &shown) {
    OutputPath out;
    out.file = link;
    out.by_descriptor = true;
    // stat() follows the link through the kernel, so it describes the open file even when the
    // link's text is no usable path.
    if (stat(link.c_str(), &out.st) != 0) {
        if (errno != ENOENT) throw Failure(errno_message(shown, errno));
        return out;  // reported when the file is created
    }
    out.exists = true;
    // A regular file behind the link is written under its own name when the
    // link's text is a path to that same file.
    std::string text = read_link(dir, name, shown);
    // Text such as "pipe:[123]" is not a path; such a file stays reachable only by descriptor.
    if (!S_ISREG(out.st.st_mode) || !text.starts_with("/")) return out;
    UniqueFd text_dir(open(directory_of(text).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat named {};
    // The name may since have been removed or given to another file. Only a match of device and
    // inode shows that it still leads to the open one; otherwise by_descriptor stays true.
    if (text_dir.get() >= 0 &&
        fstatat(text_dir.get(), last_name(text).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode) && named.st_dev == out.st.st_dev && named.st_ino == out.st.st_ino) {
        out.dir = std::move(text_dir);
        out.name = last_name(text);
        out.file = text;
        out.st = named;
        out.by_descriptor = false;
    }
    return out;
}

}  // namespace

// Follows one link per round: opens the directory of the current path, looks up the last name
// there without following it, and returns at a missing name, a non-link or a link in /proc. Errors
// show the path as given, not the link reached.
OutputPath resolve_output_path(const std::string &path, const StandardStreams &streams) {
    std::string current = path;
    for (int links = 0;; ++links) {
        UniqueFd dir = open_directory(directory_of(current), path);
        const std::string name = last_name(current);
        struct stat st {};
        if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A missing name in /proc is an error at once, not a file to create.
            if (errno != ENOENT || in_procfs(dir.get())) throw Failure(errno_message(path, errno));
            // Missing: the file to create, in the directory found.
            OutputPath out;
            out.dir = std::move(dir);
            out.name = name;
            out.file = current;
            return out;
        }
        if (!S_ISLNK(st.st_mode)) {
            OutputPath out;
            out.dir = std::move(dir);
            out.name = name;
            out.file = current;
            out.exists = true;
            out.st = st;
            return out;
        }
        // Tested only after a link is found: 40 links may lead to a file, and the 41st fails.
        if (links == kMaxLinks) throw Failure(errno_message(path, ELOOP));
        if (in_procfs(dir.get())) {
            // The closed stream now stands open on /dev/null, so without this test the link would
            // resolve and the output would vanish there.
            if (streams.names_closed(current)) throw Failure(errno_message(path, EBADF));
            return resolve_proc_link(current, dir.get(), name, path);
        }
        check_link_may_be_followed(dir.get(), st, path);
        std::string target = read_link(dir.get(), name, path);
        // A relative target starts from the link's own directory: "/tmp/a" pointing to "../b"
        // continues as "/tmp/../b".
        current = target.starts_with("/") ? target : directory_of(current) + "/" + target;
    }
}

}  // namespace icvconv
