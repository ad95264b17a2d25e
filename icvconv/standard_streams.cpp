// SPDX-License-Identifier: MIT
#include "icvconv/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace icvconv {

StandardStreams StandardStreams::occupy_closed() {
    StandardStreams s;
    // In order: open() takes the lowest free number, which is the closed one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        s.closed_[fd] = true;
        int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
    return s;
}

bool StandardStreams::names_closed(const std::string &proc_link) const {
    fs::path link(proc_link);
    std::string number = link.filename().string();
    if (number.size() != 1 || number[0] < '0' || number[0] > '2') return false;
    if (!closed_[number[0] - '0']) return false;
    // The directory of the link must be this process's descriptor directory.
    char real[PATH_MAX];
    if (realpath(link.parent_path().c_str(), real) == nullptr) return false;
    return std::string(real) == "/proc/" + std::to_string(getpid()) + "/fd";
}

}  // namespace icvconv
