// The C API over the host layer: each handle owns one icv::Conversion; the
// module directory and the last error message are the only shared state.
#include "icv/icv.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "host/conversion.h"
#include "host/module_dir.h"

#ifndef ICV_LIB_VERSION
#error "ICV_LIB_VERSION must be defined by the build"
#endif

namespace fs = std::filesystem;

struct icv_conversion {
    icv::Conversion conversion;
};

namespace {

const icv_t kFailed = reinterpret_cast<icv_t>(-1);

thread_local std::string last_error;

// The module directory: chosen once, fixed by the first open.
struct ModuleDirState {
    std::mutex lock;
    std::string dir;
    bool chosen = false;
    bool in_use = false;
    // Open handles, so that closing a stale one says EBADF.
    std::unordered_set<icv_t> open;
};

ModuleDirState &state() {
    static ModuleDirState s;
    return s;
}

#ifdef ICV_LIB_STATIC
// A static library cannot know where it ended up: the install prefix it was
// built for.
fs::path library_default_dir() { return ICV_HOST_INSTALL_MODULE_DIR; }
#else
// The modules installed beside this shared library (the build tree's while it
// sits in the build tree), found from the library's own path.
fs::path library_default_dir() {
    icv::ModuleDirCandidates c = icv::builtin_module_dir_candidates();
    Dl_info info{};
    std::error_code ec;
    if (dladdr(reinterpret_cast<void *>(&icv_module_dir), &info) != 0 && info.dli_fname != nullptr) {
        c.executable = fs::canonical(info.dli_fname, ec);
        if (ec) c.executable.clear();
    } else {
        c.executable.clear();
    }
    c.relative_to_executable = ICV_LIB_MODULE_DIR_FROM_LIBDIR;
    return icv::choose_module_dir(c);
}
#endif

// The directory in use; the caller holds the lock.
const std::string &module_dir_locked(ModuleDirState &s) {
    if (!s.chosen) {
        s.dir = library_default_dir().string();
        s.chosen = true;
    }
    return s.dir;
}

// Once in use the directory no longer changes (icv_set_module_dir refuses),
// so the reference stays valid without the lock.
const std::string &module_dir_for_open() {
    ModuleDirState &s = state();
    std::lock_guard guard(s.lock);
    s.in_use = true;
    return module_dir_locked(s);
}

// Records why an open failed and gives the errno to report.
int failed_open(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const icv::InvalidCodesetName &e) {
        last_error = e.what();
        return EINVAL;
    } catch (const icv::NoConversion &e) {
        // The message of a missing pair may name only the known code sets;
        // the module file tried is said too.
        last_error = e.what();
        if (!e.tried().empty()) last_error += " (tried " + e.tried() + ")";
        return EINVAL;
    } catch (const icv::HostError &e) {
        // The module's open failed; the host left its errno.
        int err = errno != 0 ? errno : ENOMEM;
        last_error = e.what();
        return err;
    } catch (const std::bad_alloc &) {
        last_error = "out of memory";
        return ENOMEM;
    } catch (const std::exception &e) {
        last_error = e.what();
        return EINVAL;
    }
}

icv::Conversion open_conversion(const char *tocode, const char *fromcode, int flags) {
    return icv::Conversion::open(module_dir_for_open(), fromcode, tocode, flags);
}

bool is_handle(icv_t cd) { return cd != nullptr && cd != kFailed; }

}  // namespace

extern "C" {

icv_t icv_open(const char *tocode, const char *fromcode, int flags) {
    if (tocode == nullptr || fromcode == nullptr) {
        last_error = "no code set name given";
        errno = EINVAL;
        return kFailed;
    }
    icv_t cd = nullptr;
    try {
        errno = 0;
        cd = new icv_conversion{open_conversion(tocode, fromcode, flags)};
        ModuleDirState &s = state();
        std::lock_guard guard(s.lock);
        s.open.insert(cd);
    } catch (...) {
        int err = failed_open(std::current_exception());
        delete cd;
        errno = err;
        return kFailed;
    }
    return cd;
}

size_t icv_convert(icv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
    if (!is_handle(cd)) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    return cd->conversion.convert(const_cast<const char **>(inbuf), inleft, outbuf, outleft);
}

int icv_close(icv_t cd) {
    ModuleDirState &s = state();
    {
        std::lock_guard guard(s.lock);
        if (!is_handle(cd) || s.open.erase(cd) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    delete cd;
    return 0;
}

int icv_control(icv_t cd, int request, int *arg) {
    if (!is_handle(cd)) {
        errno = EBADF;
        return -1;
    }
    if (arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int32_t word = *arg;
    int32_t r = cd->conversion.control(request, &word);
    *arg = word;
    return r;
}

int icv_convert_string(const char *tocode, const char *fromcode, const char *in, size_t *inlen,
                       char *out, size_t *outlen, int flags) {
    if (in == nullptr || inlen == nullptr || out == nullptr || outlen == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The module's own one-shot call, without a handle, where it has one.
    if (tocode != nullptr && fromcode != nullptr) {
        try {
            errno = 0;
            std::optional<size_t> r = icv::Conversion::convert_string_once(
                module_dir_for_open(), fromcode, tocode, in, inlen, out, outlen,
                flags & FLAG_ICONVSTR_MASK);
            if (r) {
                if (*r == static_cast<size_t>(-1)) return -1;
                return *r > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(*r);
            }
        } catch (...) {
            errno = failed_open(std::current_exception());
            return -1;
        }
    }
    icv_t cd = icv_open(tocode, fromcode, flags & FLAG_ICONVSTR_MASK);
    if (cd == kFailed) return -1;
    size_t r;
    if (cd->conversion.has_convert_string()) {
        r = cd->conversion.convert_string(in, inlen, out, outlen, flags & FLAG_ICONVSTR_MASK);
    } else {
        // Open, convert, flush and close, as the module's one-shot call does.
        const char *p = in;
        char *o = out;
        r = cd->conversion.convert(&p, inlen, &o, outlen);
        int err = errno;
        if (r != static_cast<size_t>(-1) || err == EILSEQ || err == EINVAL) {
            size_t f = cd->conversion.flush(&o, outlen);
            if (r != static_cast<size_t>(-1) && f == static_cast<size_t>(-1)) r = f;
            else errno = err;
        }
    }
    int err = errno;
    icv_close(cd);
    errno = err;
    if (r == static_cast<size_t>(-1)) return -1;
    return r > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(r);
}

int icv_set_module_dir(const char *dir) {
    if (dir == nullptr || *dir == '\0') {
        errno = EINVAL;
        return -1;
    }
    try {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            errno = ec && ec != std::errc::not_a_directory ? ec.value() : ENOTDIR;
            if (errno == ENOENT) errno = ENOTDIR;
            return -1;
        }
        ModuleDirState &s = state();
        std::lock_guard guard(s.lock);
        if (s.in_use) {
            errno = EBUSY;
            return -1;
        }
        s.dir = dir;
        s.chosen = true;
        return 0;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return -1;
    }
}

const char *icv_module_dir(void) {
    try {
        ModuleDirState &s = state();
        std::lock_guard guard(s.lock);
        return module_dir_locked(s).c_str();
    } catch (...) {
        errno = ENOMEM;
        return "";
    }
}

int icv_list(int (*visit)(const char *from, const char *to, void *arg), void *arg) {
    if (visit == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::vector<icv::ModuleEntry> modules;
    try {
        modules = icv::list_modules(icv_module_dir());
    } catch (const fs::filesystem_error &e) {
        errno = e.code().value() != 0 ? e.code().value() : EIO;
        return -1;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return -1;
    }
    for (const icv::ModuleEntry &m : modules)
        if (int r = visit(m.from.c_str(), m.to.c_str(), arg); r != 0) return r;
    return 0;
}

const char *icv_last_error(void) { return last_error.c_str(); }

const char *icv_version(void) { return ICV_LIB_VERSION; }

}  // extern "C"
