// SPDX-License-Identifier: MIT
#include "icvconv/output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// ".NAME.icvconv-" in the directory dir, or a shorter prefix when that one
// is too long for the directory's file system; six random letters follow.
std::string temporary_prefix(int dir, const std::string &file) {
    const std::string_view suffix = ".icvconv-";
    std::string name;
    name.reserve(1 + file.size() + suffix.size());
    name.append(".").append(file).append(suffix);
    long max = fpathconf(dir, _PC_NAME_MAX);
    if (max <= 0) max = NAME_MAX;
    if (name.size() + 6 > static_cast<size_t>(max)) name = suffix;
    return name;
}

// Creates a new file prefix + six random letters in dir, readable and
// writable by the caller only; returns its descriptor and sets *name, or
// -1 with errno.
int create_temporary(int dir, const std::string &prefix, std::string *name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string candidate = prefix;
        for (unsigned char r : random) candidate.push_back(kLetters[r % (sizeof kLetters - 1)]);
        int fd = openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool is_out_of_room(int err) { return err == ENOSPC || err == EDQUOT; }

#ifdef ICVCONV_TEST_HOOKS
// Test builds only: the signal named by ICVCONV_TEST_SIGNAL_IN_COPY is
// raised after the first block of a copy into a kept inode, so that a test
// can see what an interruption at that moment does.
void test_hook_after_copied_block() {
    if (const char *sig = getenv("ICVCONV_TEST_SIGNAL_IN_COPY")) raise(atoi(sig));
}
#else
void test_hook_after_copied_block() {}
#endif

// Copies size bytes from the start of one file to the start of another;
// 0 or the error.
int copy_contents(int from, int to, off_t size) {
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0; at < size;) {
        ssize_t got = pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : EIO;
        for (ssize_t done = 0; done < got;) {
            ssize_t n =
                pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            done += n;
        }
        at += got;
        test_hook_after_copied_block();
    }
    return 0;
}

FileId id_of(const struct stat &st) { return FileId{st.st_dev, st.st_ino}; }

}  // namespace

Output::Output(const StandardStreams &streams)
    : fd_(STDOUT_FILENO),
      closed_stream_(streams.was_closed(STDOUT_FILENO)),
      name_("standard output") {
    struct stat st {};
    if (!closed_stream_ && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        replaced_ = FileId{st.st_dev, st.st_ino};
}

Output::Output(const std::string &path, OutputChoices choices, const StandardStreams &streams)
    : name_(path) {
    const bool no_temp_file = choices.no_temp_file;
    OutputPath target = resolve_output_path(path, streams);
    if (target.exists && S_ISDIR(target.st.st_mode)) throw Failure(errno_message(path, EISDIR));
    if (target.dir.get() >= 0) {
        dir_fd_ = target.dir.release();
        final_name_ = target.name;
        temp_dir_ = directory_of(target.file);
    }
    if (target.exists && !S_ISREG(target.st.st_mode)) {
        open_directly(target, false);
        return;
    }
    if (target.exists && !target.by_descriptor) {
        struct stat dir_st {};
        if (fstat(dir_fd_, &dir_st) != 0) throw Failure(errno_message(path, errno));
        if (is_protected_regular(target.st, dir_st))
            throw Failure(path +
                          ": not replacing a file that another user owns in a directory "
                          "others may write (" +
                          std::strerror(EACCES) + ")");
    }
    // A regular file known only through /proc cannot be replaced by name.
    if (no_temp_file || target.by_descriptor) {
        open_directly(target, true);
        return;
    }
    if (target.exists) {
        // Refused now, not after converting, when the user may not write it.
        // The file is the one looked at: a link put in its place is refused.
        target_fd_ =
            openat(dir_fd_, final_name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (target_fd_ < 0) throw Failure(errno_message(path, errno));
        struct stat opened {};
        if (fstat(target_fd_, &opened) != 0) throw Failure(errno_message(path, errno));
        if (id_of(opened) != id_of(target.st))
            throw Failure(path + ": changed while it was being opened");
        writable_target_ = true;
        replaced_ = id_of(opened);
        target.st = opened;
    }
    if (choices.dry_run) {
        check_dry_run();
        return;
    }
    stage(target, target.exists ? &target.st : nullptr);
}

// What a dry run can check without writing: that a temporary file could be
// created beside the file.  The bytes go to /dev/null.
void Output::check_dry_run() {
    if (faccessat(dir_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
        fail_staged("cannot create a temporary file in " + temp_dir_, errno);
    fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw Failure(errno_message("/dev/null", errno));
    owns_fd_ = true;
    mode_ = Mode::dry_run;
}

Output::~Output() {
    abandon();
    if (dir_fd_ >= 0) close(dir_fd_);
}

void Output::open_directly(const OutputPath &target, bool empty_at_start) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (empty_at_start ? O_CREAT : 0);
    // A file found through /proc is opened as the kernel resolves it; any
    // other through its directory, and never through a link put in its place.
    if (target.by_descriptor)
        fd_ = open(target.file.c_str(), flags, 0666);
    else
        fd_ = openat(dir_fd_, final_name_.c_str(), flags | O_NOFOLLOW, 0666);
    if (fd_ < 0) throw Failure(errno_message(name_, errno));
    owns_fd_ = true;
    struct stat st {};
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        replaced_ = id_of(st);
        mode_ = Mode::no_temp;
    } else {
        mode_ = Mode::direct;
    }
}

void Output::stage(const OutputPath &target, const struct stat *old) {
    std::string prefix = temporary_prefix(dir_fd_, target.name);
    int err = 0;
    {
        CleanupSignalsBlocked blocked;
        fd_ = create_temporary(dir_fd_, prefix, &temp_name_);
        if (fd_ >= 0)
            remove_on_signal(dir_fd_, temp_name_);
        else
            err = errno;
    }
    if (fd_ < 0) {
        fd_ = -1;
        fail_staged("cannot create a temporary file in " + temp_dir_, err);
    }
    owns_fd_ = true;
    mode_ = Mode::rename_temp;
    struct stat mine {};
    if (fstat(fd_, &mine) != 0) fail_staged("cannot read back its temporary copy", errno);
    temp_id_ = id_of(mine);

    if (old == nullptr) {
        // A new file gets the usual permissions.
        if (fchmod(fd_, 0666 & ~current_umask()) != 0)
            fail_staged("cannot set the mode of its temporary copy", errno);
        return;
    }
    // A new inode can take the old one's place only when it can be given the
    // same owner, group and mode, and no other name shares the old one.
    bool keep_inode = old->st_nlink > 1;
    if (!keep_inode && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid))
        keep_inode = fchown(fd_, old->st_uid, old->st_gid) != 0;
    // After fchown, which clears set-user-ID and set-group-ID bits.
    if (!keep_inode) keep_inode = fchmod(fd_, old->st_mode & 07777) != 0;
    if (!keep_inode) {
        close(target_fd_);
        target_fd_ = -1;
        return;
    }
    // The temporary file is read back through its descriptor only.
    remove_temporary();
    mode_ = Mode::copy_temp;
}

void Output::remove_temporary() noexcept {
    if (temp_name_.empty()) return;
    CleanupSignalsBlocked blocked;
    unlinkat(dir_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
    forget_removal_on_signal();
}

void Output::fail_staged(const std::string &what, int err) {
    std::string message = name_ + ": not written: " + what + ": " + std::strerror(err);
    // Writing the file directly needs neither a writable directory nor room
    // for a second copy.
    if (writable_target_ && (err == EACCES || err == EROFS || is_out_of_room(err)))
        message += " (--no-temp-file writes " + name_ + " directly)";
    abandon();
    throw OutputFailure(message);
}

void Output::start() {
    if (mode_ == Mode::no_temp && ftruncate(fd_, 0) != 0)
        throw Failure(errno_message(name_, errno));
}

void Output::write(const char *data, size_t size) {
    if (closed_stream_) throw Failure("write error on " + errno_message(name_, EBADF));
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) throw BrokenPipe();
            if (is_staged())
                fail_staged("writing its temporary copy in " + temp_dir_ + " failed", errno);
            throw Failure("write error on " + errno_message(name_, errno));
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Output::commit() {
    if (mode_ == Mode::dry_run) {
        abandon();
        return;
    }
    if (mode_ == Mode::copy_temp) {
        copy_into_target();
        return;
    }
    if (owns_fd_) {
        int fd = fd_;
        fd_ = -1;
        owns_fd_ = false;
        if (close(fd) != 0) {
            if (is_staged())
                fail_staged("writing its temporary copy in " + temp_dir_ + " failed", errno);
            throw Failure("write error on " + errno_message(name_, errno));
        }
    }
    if (mode_ != Mode::rename_temp) return;
    int err = 0;
    {
        CleanupSignalsBlocked blocked;
        if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str()) == 0) {
            temp_name_.clear();
            temp_id_.reset();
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
    int err = 0;
    {
        // A signal that ends the run waits for the copy: see output.h.
        CleanupSignalsBlocked blocked;
        err = copy_contents(fd_, target_fd_, size);
        if (err == 0 && ftruncate(target_fd_, size) != 0) err = errno;
    }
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
    remove_temporary();
    temp_id_.reset();
}

}  // namespace icvconv
