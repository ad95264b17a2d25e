/* SPDX-License-Identifier: MIT */
// One open conversion from a code set FROM to a code set TO, served by the
// module "FROM@TO.so" of a module directory.
//
// The module is loaded with dlopen and driven through its C entry points:
// _icv_open, _icv_iconv and _icv_close are required, _icv_open_attr,
// _icv_iconvctl and _icv_iconvstr are used when the module has them.  A
// Conversion owns the module's handle and shares the loaded module, which the
// process keeps loaded (and checked) for later opens of the same file; it is
// move-only and closes its handle before it lets go of the module.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace icv {

// Any failure to set up a conversion.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A code set name outside the accepted alphabet (see codeset_name.h).
class InvalidCodesetName : public HostError {
public:
    explicit InvalidCodesetName(std::string_view name);
    const std::string &name() const { return name_; }

private:
    std::string name_;
};

// No usable module for the pair: missing, not loadable, or lacking a required
// entry point.  The message names the conversion and the module's path.
class NoConversion : public HostError {
public:
    using HostError::HostError;
    // tried: the module file looked for and why it would not do, for
    // callers whose message must name it ("DIR/A@B.so: no such module").
    NoConversion(const std::string &message, std::string tried)
        : HostError(message), tried_(std::move(tried)) {}
    const std::string &tried() const { return tried_; }

private:
    std::string tried_;
};

// A module file, once loaded and checked, stays loaded for the process;
// opens within this interval of the last check of a module (1 s unless
// changed) use it without looking at the file, later ones check that the
// file is still the same (device, inode, size, modification time) and load
// one that is not afresh.  Zero checks at every open.
void set_module_recheck_interval(std::chrono::nanoseconds interval);

class Conversion {
public:
    // Loads FROM@TO.so from module_dir and opens a conversion with the given
    // behaviour word (FLAG_ bits).  When no file has the exact name, a module
    // whose names differ only in ASCII case is used.  A non-zero word needs
    // _icv_open_attr, or _icv_iconvctl to set it after _icv_open.
    static Conversion open(const std::filesystem::path &module_dir, std::string_view from,
                           std::string_view to, int32_t flags = 0);

    Conversion(Conversion &&other) noexcept;
    Conversion &operator=(Conversion &&other) noexcept;
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    ~Conversion();

    // _icv_iconv: converts, moving the pointers and counts; (size_t)-1 with
    // errno E2BIG, EINVAL or EILSEQ on failure.
    size_t convert(const char **inbuf, size_t *inleft, char **outbuf, size_t *outleft);
    // _icv_iconv with no input: writes what the conversion holds and resets it.
    size_t flush(char **outbuf, size_t *outleft);
    // _icv_iconv with no input and no output: resets without writing.
    void reset();

    // _icv_iconvctl, when the module has it; -1 with ENOTSUP otherwise.
    bool has_control() const;
    int32_t control(int32_t request, void *arg);

    // One whole string through the _icv_iconvstr of FROM@TO.so in
    // module_dir, found as open finds it, without opening a conversion; no
    // value when the module has no _icv_iconvstr.  Throws what open throws.
    static std::optional<size_t> convert_string_once(std::string_view module_dir,
                                                     std::string_view from, std::string_view to,
                                                     const char *in, size_t *inlen, char *out,
                                                     size_t *outlen, int32_t flags);

    // _icv_iconvstr, when the module has it; (size_t)-1 with ENOTSUP otherwise.
    bool has_convert_string() const;
    size_t convert_string(const char *in, size_t *inlen, char *out, size_t *outlen, int32_t flags);

    const std::string &from() const { return from_; }
    const std::string &to() const { return to_; }
    const std::filesystem::path &module_path() const { return path_; }

    // A loaded module and its entry points, shared by the conversions that
    // use it and kept for the process once loaded (conversion.cpp).
    struct Library;

private:
    Conversion(std::shared_ptr<Library> lib, void *cd, std::string from, std::string to,
               std::filesystem::path path);
    void release() noexcept;

    std::shared_ptr<Library> lib_;
    void *cd_ = nullptr;
    std::string from_, to_;
    std::filesystem::path path_;
};

}  // namespace icv
