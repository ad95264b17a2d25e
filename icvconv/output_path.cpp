#include "icvconv/output_path.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <linux/magic.h>

#include "icvconv/failure.h"

namespace fs = std::filesystem;

namespace icvconv {

std::string directory_of(const std::string &path) {
    std::string dir = fs::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool in_procfs(const std::string &path) {
    struct statfs fs {};
    return statfs(directory_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

std::string read_link(const std::string &path, const std::string &shown) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) throw Failure(errno_message(shown, errno));
    return std::string(target, static_cast<size_t>(n));
}

// A link in /proc: what the kernel reaches through it.
OutputPath resolve_proc_link(const std::string &link, const std::string &shown) {
    OutputPath out;
    out.file = link;
    if (stat(link.c_str(), &out.st) != 0) {
        if (errno != ENOENT) throw Failure(errno_message(shown, errno));
        return out;  // reported when the file is created
    }
    out.exists = true;
    // A regular file behind the link is written under its own name when the
    // link's text is a path to that same file.
    std::string text = read_link(link, shown);
    struct stat named {};
    if (S_ISREG(out.st.st_mode) && text.starts_with("/") && lstat(text.c_str(), &named) == 0 &&
        S_ISREG(named.st_mode) && named.st_dev == out.st.st_dev && named.st_ino == out.st.st_ino) {
        out.file = text;
        out.st = named;
        return out;
    }
    out.by_descriptor = true;
    return out;
}

}  // namespace

OutputPath resolve_output_path(const std::string &path, const StandardStreams &streams) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT || in_procfs(current)) throw Failure(errno_message(path, errno));
            // Missing: the file to create, in a directory that must exist.
            struct stat dir {};
            if (stat(directory_of(current).c_str(), &dir) != 0)
                throw Failure(errno_message(path, errno));
            if (!S_ISDIR(dir.st_mode)) throw Failure(errno_message(path, ENOTDIR));
            OutputPath out;
            out.file = current;
            return out;
        }
        if (!S_ISLNK(st.st_mode)) {
            OutputPath out;
            out.file = current;
            out.exists = true;
            out.st = st;
            return out;
        }
        if (links == kMaxLinks) throw Failure(errno_message(path, ELOOP));
        if (in_procfs(current)) {
            if (streams.names_closed(current)) throw Failure(errno_message(path, EBADF));
            return resolve_proc_link(current, path);
        }
        std::string target = read_link(current, path);
        current = target.starts_with("/") ? target : directory_of(current) + "/" + target;
    }
}

}  // namespace icvconv
