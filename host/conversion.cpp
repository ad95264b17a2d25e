// SPDX-License-Identifier: MIT
#include "host/conversion.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "host/codeset_alias.h"
#include "host/codeset_name.h"
#include "host/module_dir.h"
#include "host/related_codeset.h"
#include "icv/icv_module.h"

namespace fs = std::filesystem;

namespace icv {

namespace {

std::string describe(std::string_view from, std::string_view to) {
    std::string s = "conversion from ";
    s.append(from).append(" to ").append(to);
    return s;
}

// dlopen maps a library's segments where its program headers say and touches
// them; in a file cut short (an interrupted copy) that stops the process with
// SIGBUS.  Says why such a file cannot be loaded, or "" to let dlopen judge.
std::string truncated_library(const fs::path &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    // The ELF header and, in every library a linker writes, the program
    // headers right behind it: one read for both, as the dynamic loader does.
    unsigned char head[1024];
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return "";
    }
    const ssize_t got = pread(fd, head, sizeof head, 0);
    const uint64_t have = got > 0 ? static_cast<uint64_t>(got) : 0;
    // Program header `at` bytes into the file, from what was read or else
    // from the file.
    const auto read_at = [&](uint64_t at, void *to, size_t n) {
        if (at <= have && n <= have - at) {
            std::memcpy(to, head + at, n);
            return true;
        }
        return at <= static_cast<uint64_t>(INT64_MAX) &&
               pread(fd, to, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    std::string why;
    Elf64_Ehdr eh{};
    if (read_at(0, &eh, sizeof eh) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        for (unsigned i = 0; i < eh.e_phnum && why.empty(); ++i) {
            Elf64_Phdr ph{};
            const uint64_t at = eh.e_phoff + uint64_t{i} * eh.e_phentsize;
            if (eh.e_phentsize < sizeof ph || at < eh.e_phoff || !read_at(at, &ph, sizeof ph))
                why = "truncated shared library: program headers missing";
            else if (ph.p_type == PT_LOAD &&
                     (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
                why = "truncated shared library: a segment extends past the end of the file";
        }
    }
    close(fd);
    return why;
}

// "GB18030 (GB-18030), UCS-4BE (UCS-4, UCS4, UCS4BE)": the names with their aliases.
std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names)
        s.append(s.empty() ? "" : ", ").append(codeset_name_with_aliases(n));
    return s;
}

// What to say about a name that is not among the known ones: the code set
// that is what the name means, or why there is none; else the known name it
// is a slip for; else nothing.
std::string unknown_name_hint(std::string_view unknown, const std::vector<std::string> &known) {
    if (std::optional<RelatedCodeset> related = related_codeset(unknown)) {
        const bool usable = related->instead != nullptr &&
                            std::find(known.begin(), known.end(), related->instead) != known.end();
        if (usable)
            return " (did you mean " + std::string(related->instead) + "? " + related->note + ")";
        return " (" + std::string(related->note) + ")";
    }
    if (std::string guess = closest_codeset_name(unknown, known); !guess.empty())
        return " (did you mean " + guess + "?)";
    return "";
}

// Why there is no module for the pair, in terms of what the directory has:
// a hint for the side that is unknown, and the known names on that side with
// their aliases.  Empty when the directory offers nothing to compare with.
std::string missing_pair_hint(const fs::path &dir, std::string_view from, std::string_view to) {
    std::vector<ModuleEntry> modules;
    try {
        modules = list_modules(dir);
    } catch (const fs::filesystem_error &) {
        return "";
    }
    std::vector<std::string> sources, targets;
    for (const ModuleEntry &m : modules) {
        const std::string source = canonical_codeset_name(m.from);
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
        if (codeset_names_equal(source, from)) targets.push_back(canonical_codeset_name(m.to));
    }
    if (sources.empty()) return "";
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    const bool known_source = !targets.empty();
    const std::vector<std::string> &known = known_source ? targets : sources;
    const std::string_view unknown = known_source ? to : from;
    return unknown_name_hint(unknown, known) +
           (known_source ? "; known targets: " : "; known sources: ") + joined(known);
}

}  // namespace

InvalidCodesetName::InvalidCodesetName(std::string_view name)
    : HostError("invalid code set name '" + std::string(name) +
                "' (use letters, digits, '.', '_' and '-')"),
      name_(name) {}

// The loaded module and its entry points.
struct Conversion::Library : icv_entry_points {
    void *handle = nullptr;

    Library() : icv_entry_points{} {}
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
};

namespace {

// What tells one module file from another, and from the same path rewritten.
struct FileIdentity {
    dev_t dev;
    ino_t ino;
    off_t size;
    int64_t mtime_ns;

    explicit FileIdentity(const struct stat &sb)
        : dev(sb.st_dev),
          ino(sb.st_ino),
          size(sb.st_size),
          mtime_ns(int64_t{sb.st_mtim.tv_sec} * 1000000000 + sb.st_mtim.tv_nsec) {}
    bool operator==(const FileIdentity &) const = default;
};

std::atomic<int64_t> recheck_interval_ns{1000000000};

// The modules this process has loaded and checked, so that opening one again
// costs neither a dlopen, a check of its ELF headers and a dlclose (which, for
// a module over the code-set library, maps and unmaps that library each time)
// nor, within the recheck interval, any system call at all.
//
// An entry is found by the names asked for (directory, FROM, TO) and holds the
// file it resolved to with that file's identity.  Past the interval an open
// resolves the names again and compares the identity: the same file keeps its
// entry, another one (a module rewritten or replaced) is loaded afresh once no
// conversion holds the old one (dlopen knows a loaded library by its name).
//
// A module stays loaded for the life of the process, as the C library's own
// converters do: the cache is created on first use and never destroyed, so
// nothing unloads a module under a thread still converting at exit, and what
// it holds stays reachable.
class ModuleCache {
public:
    using Clock = std::chrono::steady_clock;
    // A module as entered: its library, the file it was loaded from and the
    // canonical names of its code sets.
    struct Loaded {
        std::shared_ptr<Conversion::Library> lib;
        fs::path path;
        std::string from, to;
    };
    // The names an open asks for, as given: a hit needs neither their check
    // nor their aliases.
    struct Key {
        std::string_view dir, from, to;
    };

    // The module for key checked within the interval, else null.
    std::shared_ptr<const Loaded> recent(const Key &key, Clock::time_point now) {
        const Clock::duration interval = std::chrono::nanoseconds(recheck_interval_ns.load());
        std::lock_guard guard(lock_);
        if (Entry *e = find(key); e != nullptr && now - e->checked < interval) return e->loaded;
        return nullptr;
    }
    // The module for key when it is the file path with identity id (now
    // checked again); otherwise its entry is dropped and null returned.
    std::shared_ptr<const Loaded> same_file(const Key &key, const fs::path &path,
                                            const FileIdentity &id, Clock::time_point now) {
        std::lock_guard guard(lock_);
        Entry *e = find(key);
        if (e == nullptr) return nullptr;
        if (e->id == id && e->loaded->path == path) {
            e->checked = now;
            return e->loaded;
        }
        *e = std::move(entries_.back());
        entries_.pop_back();
        return nullptr;
    }
    // Enters a module just loaded, unless another thread entered the same
    // file meanwhile: the module to use.
    std::shared_ptr<const Loaded> add(const Key &key, const FileIdentity &id, Clock::time_point now,
                                      std::shared_ptr<const Loaded> loaded) {
        std::lock_guard guard(lock_);
        if (Entry *e = find(key); e != nullptr) {
            if (e->id == id && e->loaded->path == loaded->path) return e->loaded;
            e->id = id;
            e->checked = now;
            e->loaded = loaded;
            return loaded;
        }
        entries_.push_back(
            {std::string(key.dir), std::string(key.from), std::string(key.to), id, now, loaded});
        return loaded;
    }

private:
    struct Entry {
        std::string dir, from, to;
        FileIdentity id;
        Clock::time_point checked;
        std::shared_ptr<const Loaded> loaded;
    };
    Entry *find(const Key &key) {
        for (Entry &e : entries_)
            if (e.from == key.from && e.to == key.to && e.dir == key.dir) return &e;
        return nullptr;
    }
    std::mutex lock_;
    std::vector<Entry> entries_;
};

ModuleCache &module_cache() {
    static ModuleCache *cache = new ModuleCache;
    return *cache;
}

// Checks and loads the module file at path, and finds its entry points.
std::shared_ptr<Conversion::Library> load_library(const fs::path &path, std::string_view from,
                                                  std::string_view to) {
    if (std::string why = truncated_library(path); !why.empty())
        throw NoConversion("no " + describe(from, to) + " (" + path.string() + ": " + why + ")");

    auto lib = std::make_shared<Conversion::Library>();
    lib->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib->handle == nullptr) {
        const char *why = dlerror();
        throw NoConversion("no " + describe(from, to) + " (" +
                           (why != nullptr ? std::string(why) : path.string()) + ")");
    }
    icv_find_entry_points(lib->handle, lib.get());
    for (auto [present, name] : {std::pair{lib->open != nullptr, "_icv_open"},
                                 std::pair{lib->iconv != nullptr, "_icv_iconv"},
                                 std::pair{lib->close != nullptr, "_icv_close"}})
        if (!present)
            throw NoConversion("no " + describe(from, to) + " (" + path.string() +
                               ": no entry point " + name + ")");
    return lib;
}

}  // namespace

namespace {

// The loaded module for FROM@TO.so in module_dir, with the names made
// canonical; throws what Conversion::open throws.
struct Resolved {
    std::shared_ptr<const ModuleCache::Loaded> module;
};

Resolved resolve(std::string_view module_dir, std::string_view given_from,
                 std::string_view given_to) {
    // A path with a slash keeps dlopen from searching the library path.
    const ModuleCache::Key key{module_dir.empty() ? std::string_view(".") : module_dir, given_from,
                               given_to};
    ModuleCache &cache = module_cache();
    const ModuleCache::Clock::time_point now = ModuleCache::Clock::now();
    Resolved r;
    if ((r.module = cache.recent(key, now)) != nullptr) return r;

    if (!is_valid_codeset_name(given_from)) throw InvalidCodesetName(given_from);
    if (!is_valid_codeset_name(given_to)) throw InvalidCodesetName(given_to);
    std::string canonical_from = canonical_codeset_name(given_from);
    std::string canonical_to = canonical_codeset_name(given_to);
    const std::string_view from = canonical_from, to = canonical_to;

    const fs::path dir(key.dir);
    struct stat sb {};
    int stat_errno = 0;
    fs::path path = find_module_file(dir, from, to, &sb, &stat_errno);
    if (stat_errno != 0) {
        // What std::filesystem::exists reports: a missing file or directory
        // is no error of its own.
        const bool missing = stat_errno == ENOENT || stat_errno == ENOTDIR;
        const std::string why = missing
                                    ? std::string("no such module")
                                    : std::error_code(stat_errno, std::system_category()).message();
        if (std::string hint = missing_pair_hint(dir, from, to); !hint.empty())
            throw NoConversion("no " + describe(from, to) + hint, path.string() + ": " + why);
        throw NoConversion("no " + describe(from, to) + " (" + path.string() + ": " + why + ")");
    }
    if (S_ISDIR(sb.st_mode))
        throw NoConversion("no " + describe(from, to) + " (" + path.string() + ": is a directory)");
    // Opening a named pipe or a device would block or read forever.
    if (!S_ISREG(sb.st_mode))
        throw NoConversion("no " + describe(from, to) + " (" + path.string() +
                           ": not a regular file)");

    const FileIdentity id(sb);
    if ((r.module = cache.same_file(key, path, id, now)) != nullptr) return r;
    auto loaded = std::make_shared<ModuleCache::Loaded>();
    loaded->lib = load_library(path, from, to);
    loaded->path = std::move(path);
    loaded->from = std::move(canonical_from);
    loaded->to = std::move(canonical_to);
    r.module = cache.add(key, id, now, std::move(loaded));
    return r;
}

}  // namespace

void set_module_recheck_interval(std::chrono::nanoseconds interval) {
    recheck_interval_ns.store(interval.count());
}

std::optional<size_t> Conversion::convert_string_once(std::string_view module_dir,
                                                      std::string_view from, std::string_view to,
                                                      const char *in, size_t *inlen, char *out,
                                                      size_t *outlen, int32_t flags) {
    Resolved r = resolve(module_dir, from, to);
    const Library &lib = *r.module->lib;
    if (lib.iconvstr == nullptr) return std::nullopt;
    return lib.iconvstr(in, inlen, out, outlen, flags);
}

Conversion Conversion::open(const fs::path &module_dir, std::string_view given_from,
                            std::string_view given_to, int32_t flags) {
    Resolved r = resolve(module_dir.native(), given_from, given_to);
    const std::string &from = r.module->from, &to = r.module->to;
    std::shared_ptr<Library> lib = r.module->lib;
    fs::path path = r.module->path;
    if (flags != 0 && lib->open_attr == nullptr && lib->iconvctl == nullptr)
        throw NoConversion("no " + describe(from, to) + " with behaviour flags (" + path.string() +
                           ": neither _icv_open_attr nor _icv_iconvctl)");

    errno = 0;
    void *cd = lib->open_attr != nullptr ? lib->open_attr(flags, nullptr) : lib->open();
    if (cd == ICV_HANDLE_FAILED || cd == nullptr) {
        int err = errno != 0 ? errno : ENOMEM;
        throw HostError("cannot open " + describe(from, to) + ": " + std::strerror(err));
    }
    if (flags != 0 && lib->open_attr == nullptr) {
        int32_t word = flags;
        if (lib->iconvctl(cd, CTL_CHANGE_FLAGS, &word) != 0) {
            int err = errno;
            lib->close(cd);
            throw HostError("cannot set the behaviour flags of " + describe(from, to) + ": " +
                            std::strerror(err));
        }
    }
    return Conversion(std::move(lib), cd, from, to, std::move(path));
}

Conversion::Conversion(std::shared_ptr<Library> lib, void *cd, std::string from, std::string to,
                       fs::path path)
    : lib_(std::move(lib)),
      cd_(cd),
      from_(std::move(from)),
      to_(std::move(to)),
      path_(std::move(path)) {}

Conversion::Conversion(Conversion &&other) noexcept
    : lib_(std::move(other.lib_)),
      cd_(std::exchange(other.cd_, nullptr)),
      from_(std::move(other.from_)),
      to_(std::move(other.to_)),
      path_(std::move(other.path_)) {}

Conversion &Conversion::operator=(Conversion &&other) noexcept {
    if (this != &other) {
        release();
        lib_ = std::move(other.lib_);
        cd_ = std::exchange(other.cd_, nullptr);
        from_ = std::move(other.from_);
        to_ = std::move(other.to_);
        path_ = std::move(other.path_);
    }
    return *this;
}

Conversion::~Conversion() { release(); }

// The handle first: it belongs to code inside the library.
void Conversion::release() noexcept {
    if (cd_ != nullptr) lib_->close(cd_);
    cd_ = nullptr;
    lib_.reset();
}

size_t Conversion::convert(const char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
    return lib_->iconv(cd_, inbuf, inleft, outbuf, outleft);
}

size_t Conversion::flush(char **outbuf, size_t *outleft) {
    return lib_->iconv(cd_, nullptr, nullptr, outbuf, outleft);
}

void Conversion::reset() { lib_->iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

bool Conversion::has_control() const { return lib_->iconvctl != nullptr; }

int32_t Conversion::control(int32_t request, void *arg) {
    if (lib_->iconvctl == nullptr) {
        errno = ENOTSUP;
        return -1;
    }
    return lib_->iconvctl(cd_, request, arg);
}

bool Conversion::has_convert_string() const { return lib_->iconvstr != nullptr; }

size_t Conversion::convert_string(const char *in, size_t *inlen, char *out, size_t *outlen,
                                  int32_t flags) {
    if (lib_->iconvstr == nullptr) {
        errno = ENOTSUP;
        return static_cast<size_t>(-1);
    }
    return lib_->iconvstr(in, inlen, out, outlen, flags);
}

}  // namespace icv
