#include "icvconv/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "icvconv/failure.h"
#include "icvconv/output_path.h"
#include "icvconv/signals.h"

namespace fs = std::filesystem;

namespace icvconv {

std::string errno_message(const std::string &name, int err) {
    return name + ": " + std::strerror(err);
}

namespace {

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// ".NAME.icvconv-XXXXXX" in dir, or a shorter name when that one is too long
// for the directory's file system.
std::string temporary_template(const std::string &dir, const std::string &file) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about
    // operator+ on a temporary here.
    const std::string base = fs::path(file).filename().string();
    const std::string_view suffix = ".icvconv-XXXXXX";
    std::string name;
    name.reserve(1 + base.size() + suffix.size());
    name.append(".").append(base).append(suffix);
    long max = pathconf(dir.c_str(), _PC_NAME_MAX);
    if (max <= 0) max = NAME_MAX;
    if (name.size() > static_cast<size_t>(max)) name = suffix;
    return dir + "/" + name;
}

bool is_out_of_room(int err) { return err == ENOSPC || err == EDQUOT; }

// Copies size bytes from the start of one file to the start of another;
// 0 or the error.
int copy_contents(int from, int to, off_t size) {
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0; at < size;) {
        ssize_t got = pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : EIO;
        for (ssize_t done = 0; done < got;) {
            ssize_t n = pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            done += n;
        }
        at += got;
    }
    return 0;
}

}  // namespace

Output::Output(const StandardStreams &streams)
    : fd_(STDOUT_FILENO), closed_stream_(streams.was_closed(STDOUT_FILENO)), name_("standard output") {
    struct stat st {};
    if (!closed_stream_ && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        replaced_ = FileId{st.st_dev, st.st_ino};
}

Output::Output(const std::string &path, bool in_place, const StandardStreams &streams) : name_(path) {
    OutputPath target = resolve_output_path(path, streams);
    if (target.exists && S_ISDIR(target.st.st_mode)) throw Failure(errno_message(path, EISDIR));
    if (target.exists && !S_ISREG(target.st.st_mode)) {
        open_directly(target.file, false);
        return;
    }
    // A regular file known only through /proc cannot be replaced by name.
    if (in_place || target.by_descriptor) {
        open_directly(target.file, true);
        return;
    }
    if (target.exists) {
        // Refused now, not after converting, when the user may not write it.
        target_fd_ = open(target.file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (target_fd_ < 0) throw Failure(errno_message(path, errno));
        writable_target_ = true;
        replaced_ = FileId{target.st.st_dev, target.st.st_ino};
    }
    stage(target.file, target.exists ? &target.st : nullptr);
}

Output::~Output() { abandon(); }

void Output::open_directly(const std::string &file, bool in_place) {
    fd_ = open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (in_place ? O_CREAT : 0), 0666);
    if (fd_ < 0) throw Failure(errno_message(name_, errno));
    owns_fd_ = true;
    struct stat st {};
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        replaced_ = FileId{st.st_dev, st.st_ino};
        mode_ = Mode::in_place;
    } else {
        mode_ = Mode::direct;
    }
}

void Output::stage(const std::string &file, const struct stat *old) {
    final_path_ = file;
    temp_dir_ = directory_of(file);
    std::string templ = temporary_template(temp_dir_, file);
    int err = 0;
    {
        CleanupSignalsBlocked blocked;
        fd_ = mkostemp(templ.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temp_path_ = templ;
            remove_on_signal(temp_path_);
        } else {
            err = errno;
        }
    }
    if (fd_ < 0) {
        fd_ = -1;
        fail_staged("cannot create a temporary file in " + temp_dir_, err);
    }
    owns_fd_ = true;
    mode_ = Mode::rename_temp;

    if (old == nullptr) {
        // A new file gets the usual permissions.
        if (fchmod(fd_, 0666 & ~current_umask()) != 0) fail_staged("cannot set the mode of its temporary copy", errno);
        return;
    }
    // A new inode can take the old one's place only when it can be given the
    // same owner, group and mode, and no other name shares the old one.
    bool keep_inode = old->st_nlink > 1;
    struct stat mine {};
    if (!keep_inode && fstat(fd_, &mine) == 0 &&
        (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid))
        keep_inode = fchown(fd_, old->st_uid, old->st_gid) != 0;
    // After fchown, which clears set-user-ID and set-group-ID bits.
    if (!keep_inode) keep_inode = fchmod(fd_, old->st_mode & 07777) != 0;
    if (!keep_inode) {
        close(target_fd_);
        target_fd_ = -1;
        return;
    }
    // The temporary file is read back through its descriptor only.
    CleanupSignalsBlocked blocked;
    unlink(temp_path_.c_str());
    temp_path_.clear();
    forget_removal_on_signal();
    mode_ = Mode::copy_temp;
}

void Output::fail_staged(const std::string &what, int err) {
    std::string message = name_ + ": not written: " + what + ": " + std::strerror(err);
    // Writing the file directly needs neither a writable directory nor room
    // for a second copy.
    if (writable_target_ && (err == EACCES || err == EROFS || is_out_of_room(err)))
        message += " (--in-place writes " + name_ + " directly)";
    abandon();
    throw OutputFailure(message);
}

void Output::start() {
    if (mode_ == Mode::in_place && ftruncate(fd_, 0) != 0) throw Failure(errno_message(name_, errno));
}

void Output::write(const char *data, size_t size) {
    if (closed_stream_) throw Failure("write error on " + errno_message(name_, EBADF));
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) throw BrokenPipe();
            if (is_staged()) fail_staged("writing its temporary copy in " + temp_dir_ + " failed", errno);
            throw Failure("write error on " + errno_message(name_, errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Output::commit() {
    if (mode_ == Mode::copy_temp) {
        copy_into_target();
        return;
    }
    if (owns_fd_) {
        int fd = fd_;
        fd_ = -1;
        owns_fd_ = false;
        if (close(fd) != 0) {
            if (is_staged()) fail_staged("writing its temporary copy in " + temp_dir_ + " failed", errno);
            throw Failure("write error on " + errno_message(name_, errno));
        }
    }
    if (mode_ != Mode::rename_temp) return;
    int err = 0;
    {
        CleanupSignalsBlocked blocked;
        if (rename(temp_path_.c_str(), final_path_.c_str()) == 0) {
            temp_path_.clear();
            forget_removal_on_signal();
        } else {
            err = errno;
        }
    }
    if (err != 0) fail_staged("cannot rename its temporary copy in " + temp_dir_, err);
}

// The old file keeps its inode: its contents become the temporary file's.
void Output::copy_into_target() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) fail_staged("cannot read back its temporary copy", errno);
    const off_t size = st.st_size;
    // Room first, so that a full disk leaves the old contents alone.
    if (size > 0 && fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail_staged("no room for the new contents", errno);
    int err = copy_contents(fd_, target_fd_, size);
    if (err == 0 && ftruncate(target_fd_, size) != 0) err = errno;
    if (err == 0) {
        int fd = target_fd_;
        target_fd_ = -1;
        if (close(fd) != 0) err = errno;
    }
    if (err != 0) {
        abandon();
        throw OutputFailure(name_ + ": partly written: " + std::strerror(err));
    }
    abandon();  // closes the temporary file
}

void Output::abandon() noexcept {
    if (owns_fd_) {
        close(fd_);
        owns_fd_ = false;
        fd_ = -1;
    }
    if (target_fd_ >= 0) {
        close(target_fd_);
        target_fd_ = -1;
    }
    if (!temp_path_.empty()) {
        CleanupSignalsBlocked blocked;
        unlink(temp_path_.c_str());
        temp_path_.clear();
        forget_removal_on_signal();
    }
}

}  // namespace icvconv
