#include "host/conversion.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    std::string why;
    struct stat st {};
    Elf64_Ehdr eh{};
    if (fstat(fd, &st) == 0 && pread(fd, &eh, sizeof eh, 0) == static_cast<ssize_t>(sizeof eh) &&
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        for (unsigned i = 0; i < eh.e_phnum && why.empty(); ++i) {
            Elf64_Phdr ph{};
            const uint64_t at = eh.e_phoff + uint64_t{i} * eh.e_phentsize;
            if (eh.e_phentsize < sizeof ph ||
                pread(fd, &ph, sizeof ph, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof ph))
                why = "truncated shared library: program headers missing";
            else if (ph.p_type == PT_LOAD && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
                why = "truncated shared library: a segment extends past the end of the file";
        }
    }
    close(fd);
    return why;
}

// The file to load: the exact name, else one that differs only in case.
fs::path find_module(const fs::path &dir, std::string_view from, std::string_view to) {
    fs::path exact = dir / module_file_name(from, to);
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    try {
        for (const ModuleEntry &m : list_modules(dir))
            if (codeset_names_equal(m.from, from) && codeset_names_equal(m.to, to)) return m.path;
    } catch (const fs::filesystem_error &) {
        // An unreadable directory: report the exact name below.
    }
    return exact;
}

// "GB18030 (GB-18030), UCS-4BE (UCS-4, UCS4, UCS4BE)": the names with their aliases.
std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s.append(s.empty() ? "" : ", ").append(codeset_name_with_aliases(n));
    return s;
}

// What to say about a name that is not among the known ones: the code set
// that is what the name means, or why there is none; else the known name it
// is a slip for; else nothing.
std::string unknown_name_hint(std::string_view unknown, const std::vector<std::string> &known) {
    if (std::optional<RelatedCodeset> related = related_codeset(unknown)) {
        const bool usable = related->instead != nullptr &&
                            std::find(known.begin(), known.end(), related->instead) != known.end();
        if (usable) return " (did you mean " + std::string(related->instead) + "? " + related->note + ")";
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
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
        if (codeset_names_equal(source, from)) targets.push_back(canonical_codeset_name(m.to));
    }
    if (sources.empty()) return "";
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    const bool known_source = !targets.empty();
    const std::vector<std::string> &known = known_source ? targets : sources;
    const std::string_view unknown = known_source ? to : from;
    return unknown_name_hint(unknown, known) + (known_source ? "; known targets: " : "; known sources: ") +
           joined(known);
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

Conversion Conversion::open(const fs::path &module_dir, std::string_view given_from,
                            std::string_view given_to, int32_t flags) {
    if (!is_valid_codeset_name(given_from)) throw InvalidCodesetName(given_from);
    if (!is_valid_codeset_name(given_to)) throw InvalidCodesetName(given_to);
    const std::string from = canonical_codeset_name(given_from);
    const std::string to = canonical_codeset_name(given_to);

    // A path with a slash keeps dlopen from searching the library path.
    fs::path dir = module_dir.empty() ? fs::path(".") : module_dir;
    fs::path path = find_module(dir, from, to);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (std::string hint = missing_pair_hint(dir, from, to); !hint.empty())
            throw NoConversion("no " + describe(from, to) + hint,
                               path.string() + ": " +
                                   (ec ? ec.message() : std::string("no such module")));
        throw NoConversion("no " + describe(from, to) + " (" + path.string() + ": " +
                           (ec ? ec.message() : std::string("no such module")) + ")");
    }
    if (fs::is_directory(path, ec))
        throw NoConversion("no " + describe(from, to) + " (" + path.string() +
                           ": is a directory)");
    // Opening a named pipe or a device would block or read forever.
    if (!fs::is_regular_file(path, ec))
        throw NoConversion("no " + describe(from, to) + " (" + path.string() +
                           ": not a regular file)");
    if (std::string why = truncated_library(path); !why.empty())
        throw NoConversion("no " + describe(from, to) + " (" + path.string() + ": " + why + ")");

    auto lib = std::make_unique<Library>();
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
    if (flags != 0 && lib->open_attr == nullptr && lib->iconvctl == nullptr)
        throw NoConversion("no " + describe(from, to) + " with behaviour flags (" +
                           path.string() + ": neither _icv_open_attr nor _icv_iconvctl)");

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

Conversion::Conversion(std::unique_ptr<Library> lib, void *cd, std::string from, std::string to,
                       fs::path path)
    : lib_(std::move(lib)), cd_(cd), from_(std::move(from)), to_(std::move(to)),
      path_(std::move(path)) {}

Conversion::Conversion(Conversion &&other) noexcept
    : lib_(std::move(other.lib_)), cd_(std::exchange(other.cd_, nullptr)),
      from_(std::move(other.from_)), to_(std::move(other.to_)), path_(std::move(other.path_)) {}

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
