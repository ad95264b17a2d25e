// Where converted bytes go: standard output, or a file named with -o.
//
// A regular output file is written to a temporary file in the same directory
// and renamed over its name only by commit(), so a failed or interrupted run
// never leaves a partly written file in its place.  Other files (devices,
// pipes) are written directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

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
    Output();
    // The file at path (see above).  Throws Failure.
    explicit Output(const std::string &path);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes an uncommitted temporary file.
    ~Output();

    // The regular file whose contents this output replaces or extends, if any:
    // no input may be that file.
    std::optional<FileId> replaced_file() const { return replaced_; }
    const std::string &name() const { return name_; }
    // Whether the output goes to a temporary file that commit() renames.
    bool is_staged() const { return !temp_path_.empty(); }

    // Writes all bytes; throws Failure naming the output.
    void write(const char *data, size_t size);
    // Finishes the output: closes it and, for a temporary file, renames it
    // over the output name.  Throws Failure.
    void commit();
    // Gives up: removes the temporary file, if any, leaving the output name
    // as it was.
    void abandon() noexcept;

  private:
    int fd_ = -1;
    bool owns_fd_ = false;
    std::string name_;       // for messages
    std::string final_path_; // rename target of the temporary file
    std::string temp_path_;  // empty when writing directly
    std::optional<FileId> replaced_;
};

// Removes the temporary output file when the process is ended by a signal.
void install_cleanup_handlers();

}  // namespace icvconv
