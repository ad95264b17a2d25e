// SPDX-License-Identifier: MIT
// The C API over the host layer: each handle owns one icv::Conversion; the
// module directory, the table of handles and the last error message are the
// only shared state.
//
// Handles.  A handle is a slot of a table that only grows: slots are never
// freed, so no call on a stale handle reads freed memory.  A slot counts its
// opens; the handle carries the low bits of that count (slots are aligned so
// that those bits are free in the address), and the slot says whether it is
// open now.  A call takes the handle for open only when the slot is open and
// its count agrees with the handle's, so a closed handle is refused even
// after its slot has been reused, until the count comes round again (every
// kGenerations opens of that slot).  Finding the slot and checking it take no
// lock: the conversion path stays free of one.
#include "icv/icv.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/codeset_suffix.h"
#include "host/conversion.h"
#include "host/module_dir.h"

#ifndef ICV_LIB_VERSION
#error "ICV_LIB_VERSION must be defined by the build"
#endif

namespace fs = std::filesystem;

namespace {

// Opens of one slot told apart by a handle: the low bits of its address.
constexpr uintptr_t kGenerations = 64;

// One slot of the handle table.
struct alignas(kGenerations) Slot {
    // opens << 1 | open: written under the table's lock, read without it.
    std::atomic<uint64_t> state{0};
    std::optional<icv::Conversion> conversion;
};

// A block of slots; the table's blocks form a list that only grows, read
// without the lock.
struct SlotBlock {
    std::unique_ptr<Slot[]> slots;
    size_t count;
    const SlotBlock *next;
};

const icv_t kFailed = reinterpret_cast<icv_t>(-1);

thread_local std::string last_error;

// The module directory (chosen once, fixed by the first open) and the slots
// of the handle table that are free.
struct ModuleDirState {
    std::mutex lock;
    std::string dir;
    bool chosen = false;
    bool in_use = false;
    std::atomic<const SlotBlock *> blocks{nullptr};
    std::vector<Slot *> free_slots;
    size_t next_block_size = 16;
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
    if (dladdr(reinterpret_cast<void *>(&icv_module_dir), &info) != 0 &&
        info.dli_fname != nullptr) {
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

// The behaviour bits that the suffixes of a target name ask for, cut off the
// name: //IGNORE drops what cannot be converted, //TRANSLIT transliterates.
int suffix_flags(std::string &tocode) {
    icv::CodesetSuffixes suffixes = icv::split_codeset_suffixes(tocode);
    int flags = 0;
    if (suffixes.ignore) flags |= FLAG_ILLEGAL_DISCARD | FLAG_NON_ID_DISCARD;
    if (suffixes.translit) flags |= FLAG_TRANSLITERATE;
    return flags;
}

icv::Conversion open_conversion(const char *tocode, const char *fromcode, int flags) {
    return icv::Conversion::open(module_dir_for_open(), fromcode, tocode, flags);
}

// The slot that a handle names, if any; never reads outside the table.
Slot *slot_of(icv_t cd) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(cd);
    const uintptr_t address = value & ~(kGenerations - 1);
    for (const SlotBlock *b = state().blocks.load(std::memory_order_acquire); b != nullptr;
         b = b->next) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(b->slots.get());
        if (address < first || address >= first + b->count * sizeof(Slot)) continue;
        if ((address - first) % sizeof(Slot) != 0) return nullptr;
        return reinterpret_cast<Slot *>(address);
    }
    return nullptr;
}

// The open conversion of a handle, or null (errno EBADF) for one that was
// closed or never opened.
icv::Conversion *open_conversion_of(icv_t cd) {
    const uintptr_t generation = reinterpret_cast<uintptr_t>(cd) & (kGenerations - 1);
    Slot *slot = slot_of(cd);
    if (slot != nullptr) {
        const uint64_t st = slot->state.load(std::memory_order_acquire);
        if ((st & 1) != 0 && ((st >> 1) & (kGenerations - 1)) == generation)
            return &*slot->conversion;
    }
    errno = EBADF;
    return nullptr;
}

// A free slot, the table grown by a block when none is; the caller holds the
// lock.
Slot *take_slot_locked(ModuleDirState &s) {
    if (s.free_slots.empty()) {
        auto block = new SlotBlock{std::make_unique<Slot[]>(s.next_block_size), s.next_block_size,
                                   s.blocks.load(std::memory_order_relaxed)};
        for (size_t i = block->count; i > 0; --i) s.free_slots.push_back(&block->slots[i - 1]);
        s.blocks.store(block, std::memory_order_release);
        s.next_block_size *= 2;
    }
    Slot *slot = s.free_slots.back();
    s.free_slots.pop_back();
    return slot;
}

// Puts the conversion in a slot and gives its handle.
icv_t new_handle(icv::Conversion conversion) {
    ModuleDirState &s = state();
    std::lock_guard guard(s.lock);
    Slot *slot = take_slot_locked(s);
    slot->conversion.emplace(std::move(conversion));
    const uint64_t opens = (slot->state.load(std::memory_order_relaxed) >> 1) + 1;
    slot->state.store(opens << 1 | 1, std::memory_order_release);
    return reinterpret_cast<icv_t>(reinterpret_cast<uintptr_t>(slot) |
                                   (opens & (kGenerations - 1)));
}

// The slot's conversion if the handle is open; it is closed in the slot
// (the module's close runs outside the lock).  Null with EBADF otherwise.
std::optional<icv::Conversion> take_conversion(icv_t cd) {
    ModuleDirState &s = state();
    std::optional<icv::Conversion> taken;
    std::lock_guard guard(s.lock);
    if (open_conversion_of(cd) == nullptr) return taken;
    Slot *slot = slot_of(cd);
    taken.emplace(std::move(*slot->conversion));
    slot->conversion.reset();
    slot->state.store(slot->state.load(std::memory_order_relaxed) & ~uint64_t{1},
                      std::memory_order_release);
    s.free_slots.push_back(slot);
    return taken;
}

}  // namespace

extern "C" {

icv_t icv_open(const char *tocode, const char *fromcode, int flags) {
    if (tocode == nullptr || fromcode == nullptr) {
        last_error = "no code set name given";
        errno = EINVAL;
        return kFailed;
    }
    try {
        errno = 0;
        std::string to = tocode;
        flags |= suffix_flags(to);
        return new_handle(open_conversion(to.c_str(), fromcode, flags));
    } catch (...) {
        errno = failed_open(std::current_exception());
        return kFailed;
    }
}

size_t icv_convert(icv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft) {
    icv::Conversion *conversion = open_conversion_of(cd);
    if (conversion == nullptr) return static_cast<size_t>(-1);
    return conversion->convert(const_cast<const char **>(inbuf), inleft, outbuf, outleft);
}

int icv_close(icv_t cd) {
    std::optional<icv::Conversion> conversion = take_conversion(cd);
    if (!conversion) return -1;
    conversion.reset();  // the module's close, outside the lock
    return 0;
}

int icv_control(icv_t cd, int request, int *arg) {
    icv::Conversion *conversion = open_conversion_of(cd);
    if (conversion == nullptr) return -1;
    if (arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int32_t word = *arg;
    int32_t r = conversion->control(request, &word);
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
    icv::Conversion &conversion = *open_conversion_of(cd);
    size_t r;
    if (conversion.has_convert_string()) {
        r = conversion.convert_string(in, inlen, out, outlen, flags & FLAG_ICONVSTR_MASK);
    } else {
        // Open, convert, flush and close, as the module's one-shot call does.
        const char *p = in;
        char *o = out;
        r = conversion.convert(&p, inlen, &o, outlen);
        int err = errno;
        if (r != static_cast<size_t>(-1) || err == EILSEQ || err == EINVAL) {
            size_t f = conversion.flush(&o, outlen);
            if (r != static_cast<size_t>(-1) && f == static_cast<size_t>(-1))
                r = f;
            else
                errno = err;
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
        // A copy taken under the lock: icv_set_module_dir may replace the
        // string meanwhile.
        std::string dir;
        {
            ModuleDirState &s = state();
            std::lock_guard guard(s.lock);
            dir = module_dir_locked(s);
        }
        modules = icv::list_modules(dir);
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
