#include "icvconv/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "icvconv/failure.h"

namespace fs = std::filesystem;

namespace icvconv {

std::string errno_message(const std::string &name, int err) {
    return name + ": " + std::strerror(err);
}

namespace {

// The temporary file of the running process, for the signal handler.
char g_temp_path[4096];
std::atomic<bool> g_temp_active{false};

void remove_temp_and_reraise(int sig) {
    if (g_temp_active.load()) unlink(g_temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_temp_for_cleanup(const std::string &path) {
    if (path.size() < sizeof g_temp_path) {
        std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
        g_temp_active.store(true);
    }
}

void clear_temp_for_cleanup() { g_temp_active.store(false); }

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

void install_cleanup_handlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = remove_temp_and_reraise;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

Output::Output() : fd_(STDOUT_FILENO), name_("standard output") {
    struct stat st {};
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) replaced_ = FileId{st.st_dev, st.st_ino};
}

Output::Output(const std::string &path) : name_(path) {
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw Failure(errno_message(path, errno));
    if (exists && S_ISDIR(st.st_mode)) throw Failure(errno_message(path, EISDIR));

    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: nothing to replace, write straight to it.
        fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw Failure(errno_message(path, errno));
        owns_fd_ = true;
        return;
    }

    // Replace the file a symbolic link points to, not the link.
    std::error_code ec;
    fs::path target = exists ? fs::canonical(path, ec) : fs::path(path);
    if (ec) target = path;
    if (exists) replaced_ = FileId{st.st_dev, st.st_ino};

    fs::path dir = target.parent_path();
    std::string temp_name = ".";
    temp_name += target.filename().string();
    temp_name += ".icvconv-XXXXXX";
    std::string temp = (dir.empty() ? fs::path(".") : dir) / temp_name;
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    fd_ = mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
        // A standard stream is closed and the new file took its number: it
        // would be read or written as that stream.  Keep it above them.
        int moved = fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int err = errno;
        close(fd_);
        fd_ = moved;
        if (moved < 0) {
            unlink(templ.data());
            errno = err;
        }
    }
    if (fd_ < 0) throw Failure(errno_message(path, errno));
    owns_fd_ = true;
    temp_path_ = templ.data();
    final_path_ = target.string();
    set_temp_for_cleanup(temp_path_);

    // The new file gets the old one's permissions, or the usual ones.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (fchmod(fd_, mode) != 0) {
        int err = errno;
        abandon();
        throw Failure(errno_message(path, err));
    }
}

Output::~Output() { abandon(); }

void Output::write(const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure("write error on " + errno_message(name_, errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Output::commit() {
    if (owns_fd_) {
        int fd = fd_;
        fd_ = -1;
        owns_fd_ = false;
        if (close(fd) != 0) {
            int err = errno;
            abandon();
            throw Failure("write error on " + errno_message(name_, err));
        }
    }
    if (!temp_path_.empty()) {
        if (rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
            int err = errno;
            abandon();
            throw Failure(errno_message(name_, err));
        }
        temp_path_.clear();
        clear_temp_for_cleanup();
    }
}

void Output::abandon() noexcept {
    if (owns_fd_) {
        close(fd_);
        owns_fd_ = false;
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
        clear_temp_for_cleanup();
    }
}

}  // namespace icvconv
