/* SPDX-License-Identifier: MIT */
// Where converted bytes go: standard output, or the file named with -o.
//
// A regular output file is written through a temporary file in its
// directory, and only commit() makes it the output, so a failed or
// interrupted run leaves the old file as it was:
//  * usually the temporary file, given the old file's mode, owner and group,
//    is renamed over it;
//  * a file with other hard links, or one whose owner or group the process
//    cannot give to a new file, keeps its inode: commit() copies the
//    temporary file's bytes into it, so its links, owner and mode survive.
// A file the user may not write is refused before anything is converted, and
// so is an existing file that another user owns in a sticky directory that
// others may write (as the kernel refuses it with fs.protected_regular).
// Other files (devices, pipes, terminals) are written directly, and so is a
// regular file with --no-temp-file, which accepts partial output after a
// failure.
//
// The copy of the second case is the one moment at which the file holds
// neither the old nor the new contents.  The signals that end a run (those
// of signals.h) are held back while it runs and delivered when it is done:
// an interrupted run leaves the file whole, old or new.  Only SIGKILL or a
// crash during the copy leaves it mixed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "icvconv/output_path.h"
#include "icvconv/standard_streams.h"

namespace icvconv {

// Identity of a file: device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &) const = default;
};

// How a file output is written.
struct OutputChoices {
    bool no_temp_file = false;  // directly, without a temporary copy
    bool dry_run = false;       // not at all: checked, and the bytes dropped
};

class Output {
public:
    // Standard output.
    explicit Output(const StandardStreams &streams);
    // The file at path (see above).  Throws Failure.
    Output(const std::string &path, OutputChoices choices, const StandardStreams &streams);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes an uncommitted temporary file.
    ~Output();

    // The regular file whose contents this output replaces or extends, if any:
    // no input may be that file.
    std::optional<FileId> replaced_file() const { return replaced_; }
    // The temporary file, while there is one: no input may be that either.
    std::optional<FileId> temporary_file() const { return temp_id_; }
    const std::string &name() const { return name_; }
    // Whether the output appears only when commit() succeeds.
    bool is_staged() const {
        return mode_ == Mode::rename_temp || mode_ == Mode::copy_temp || mode_ == Mode::dry_run;
    }

    // Begins the output, once the inputs are known to be other files: a file
    // written in place is emptied now.  Throws Failure.
    void start();
    // Writes all bytes.  Throws Failure naming the output, or BrokenPipe.
    void write(const char *data, size_t size);
    // Finishes the output: closes it and puts the temporary file's contents
    // in place.  Throws Failure.
    void commit();
    // Gives up: removes the temporary file, if any, leaving the output file
    // as it was.
    void abandon() noexcept;

private:
    enum class Mode {
        direct,       // standard output, a device, a pipe: written as they come
        no_temp,      // a regular file, emptied by start() and written directly
        rename_temp,  // a named temporary file, renamed over the output
        copy_temp,    // an unlinked temporary file, copied into the output
        dry_run,      // a regular file, checked but not written: /dev/null
    };
    void open_directly(const OutputPath &target, bool empty_at_start);
    void stage(const OutputPath &target, const struct stat *old);
    void remove_temporary() noexcept;
    void check_dry_run();
    [[noreturn]] void fail_staged(const std::string &what, int err);
    void copy_into_target();

    Mode mode_ = Mode::direct;
    int fd_ = -1;  // where write() goes
    bool owns_fd_ = false;
    bool closed_stream_ = false;    // standard output was closed at start
    int target_fd_ = -1;            // the existing output file, opened for writing
    bool writable_target_ = false;  // it exists and may be written
    std::string name_;              // for messages: the name as given
    int dir_fd_ = -1;               // the output file's directory (O_PATH), owned
    std::string final_name_;        // the file in it that commit() replaces
    std::string temp_dir_;          // directory of the temporary file, for messages
    std::string temp_name_;         // the named temporary file, until it is renamed
    std::optional<FileId> replaced_;
    std::optional<FileId> temp_id_;
};

}  // namespace icvconv
