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
// A file the user may not write is refused before anything is converted.
// Other files (devices, pipes, terminals) are written directly, and so is a
// regular file with --in-place, which accepts partial output after a failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "icvconv/standard_streams.h"

namespace icvconv {

// Identity of a file: device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &) const = default;
};

class Output {
  public:
    // Standard output.
    explicit Output(const StandardStreams &streams);
    // The file at path (see above).  Throws Failure.
    Output(const std::string &path, bool in_place, const StandardStreams &streams);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes an uncommitted temporary file.
    ~Output();

    // The regular file whose contents this output replaces or extends, if any:
    // no input may be that file.
    std::optional<FileId> replaced_file() const { return replaced_; }
    const std::string &name() const { return name_; }
    // Whether the output appears only when commit() succeeds.
    bool is_staged() const { return mode_ == Mode::rename_temp || mode_ == Mode::copy_temp; }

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
        in_place,     // a regular file, emptied by start() and written directly
        rename_temp,  // a named temporary file, renamed over the output
        copy_temp,    // an unlinked temporary file, copied into the output
    };
    void open_directly(const std::string &file, bool empty_at_start);
    void stage(const std::string &file, const struct stat *old);
    [[noreturn]] void fail_staged(const std::string &what, int err);
    void copy_into_target();

    Mode mode_ = Mode::direct;
    int fd_ = -1;         // where write() goes
    bool owns_fd_ = false;
    bool closed_stream_ = false;  // standard output was closed at start
    int target_fd_ = -1;  // the existing output file, opened for writing
    bool writable_target_ = false;  // it exists and may be written
    std::string name_;        // for messages: the name as given
    std::string final_path_;  // the file that commit() replaces
    std::string temp_dir_;    // directory of the temporary file
    std::string temp_path_;   // the named temporary file, until it is renamed
    std::optional<FileId> replaced_;
};

}  // namespace icvconv
