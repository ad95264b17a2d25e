// SPDX-License-Identifier: MIT
#include "bench/unicode_bench.h"

#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "icv/icv_module.h"

#if ICV_BENCH_HAVE_ICU
#include <unicode/ucnv.h>
#endif

namespace bench {

namespace {

// Derives from the table of entry points, so that a Module pointer can be handed to
// icv_find_entry_points and the functions called as members of it.
struct Module : icv_entry_points {
    void *handle = nullptr;
};

// Exits with status 2 when the module can't be opened or lacks its entry points, so callers need
// no check. The reference stays valid until the process ends, which module_path relies on.
const Module &load(const std::string &dir, const char *file_name) {
    auto *m = new Module{};  // kept for the life of the process
    const std::string path = dir + "/" + file_name;
    // RTLD_NOW resolves every function at load, so lazy binding can't fall into a timed call;
    // RTLD_LOCAL keeps one module's names from serving another's lookups.
    m->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->handle == nullptr || !icv_find_entry_points(m->handle, m)) {
        std::fprintf(stderr, "icv_bench: cannot load %s: %s\n", path.c_str(), dlerror());
        std::exit(2);
    }
    return *m;
}

// The bytes written, or nothing on any failure; one call and a flush.
using Converter =
    std::function<bool(const std::string &in, char *out, size_t cap, size_t *written)>;

// Opens one conversion handle, which all copies of the returned function share and the last copy
// closes. The function holds m by reference, so m must outlive it.
Converter module_path(const Module &m) {
    std::shared_ptr<void> cd(m.open(), [&m](void *p) { m.close(p); });
    return [&m, cd](const std::string &in, char *out, size_t cap, size_t *written) {
        const char *ip = in.data();
        size_t il = in.size();
        char *op = out;
        size_t ol = cap;
        // iconv moves the pointers and counts it is given, hence the local copies. Input left over
        // counts as failure too.
        if (m.iconv(cd.get(), &ip, &il, &op, &ol) == (size_t)-1 || il != 0) return false;
        // The null input writes out what the conversion still holds, after the bytes already at
        // op, and readies the shared handle for the next call.
        if (m.iconv(cd.get(), nullptr, nullptr, &op, &ol) == (size_t)-1) return false;
        *written = cap - ol;
        return true;
    };
}

Converter libc_path(const char *to, const char *from) {
    std::shared_ptr<void> cd(iconv_open(to, from),
                             [](void *p) { iconv_close(static_cast<iconv_t>(p)); });
    return [cd](const std::string &in, char *out, size_t cap, size_t *written) {
        // The C library's prototype takes char **, though the input bytes are only read.
        char *ip = const_cast<char *>(in.data());
        size_t il = in.size();
        char *op = out;
        size_t ol = cap;
        if (iconv(static_cast<iconv_t>(cd.get()), &ip, &il, &op, &ol) == (size_t)-1 || il != 0)
            return false;
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, &op, &ol);
        *written = cap - ol;
        return true;
    };
}

#if ICV_BENCH_HAVE_ICU
// Two converters and the pivot buffer of ICU's own ucnv_convert, stopping at
// illegal input as the others do.
Converter icu_path(const char *to, const char *from) {
    struct Pair {
        UConverter *from = nullptr, *to = nullptr;
        UChar pivot[1024];
    };
    // An ICU call does nothing when err already holds a failure, so one check after the four calls
    // covers them all.
    auto p = std::make_shared<Pair>();
    UErrorCode err = U_ZERO_ERROR;
    p->from = ucnv_open(from, &err);
    p->to = ucnv_open(to, &err);
    ucnv_setToUCallBack(p->from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(p->to, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "icv_bench: ICU: %s\n", u_errorName(err));
        std::exit(2);
    }
    // The deleter closes the converters and holds p, so the Pair's memory outlasts the closing.
    std::shared_ptr<Pair> owner(p.get(), [p](Pair *q) {
        ucnv_close(q->from);
        ucnv_close(q->to);
    });
    return [owner](const std::string &in, char *out, size_t cap, size_t *written) {
        UErrorCode e = U_ZERO_ERROR;
        const char *s = in.data();
        char *t = out;
        UChar *ps = owner->pivot, *pt = owner->pivot;
        // Both pivot pointers start at the buffer's beginning, meaning it is empty. The two true
        // arguments reset the converters and mark the end of input, so a character cut off there
        // is an error rather than kept for a further call.
        ucnv_convertEx(owner->to, owner->from, &t, out + cap, &s, in.data() + in.size(),
                       owner->pivot, &ps, &pt, owner->pivot + 1024, true, true, &e);
        if (U_FAILURE(e) || s != in.data() + in.size()) return false;
        *written = (size_t)(t - out);
        return true;
    };
}
#endif

struct Path {
    std::string name;
    Converter convert;
};

// As the paired benchmarks of GB18030 -> UCS-4BE: the paths in turn within
// each iteration, each once untimed and once timed, MB/s of input each.
void run_paired(benchmark::State &state, const std::string &in, const std::vector<Path> &paths) {
    // Room for four output bytes per input byte; the 64 keeps the buffer usable for empty input.
    // 1000 bytes of input give 4064.
    const size_t cap = 4 * in.size() + 64;
    std::unique_ptr<char[]> out(new char[cap]);
    std::vector<double> seconds(paths.size(), 0.0);
    for (auto _ : state) {
        // Taking turns within an iteration spreads slow drift, such as a changing clock rate, over
        // all the paths.
        for (size_t k = 0; k < paths.size(); ++k) {
            // The untimed run brings this path's code and tables into the caches after the
            // previous path used them. Its result can be ignored because the timed run repeats the
            // call and is checked.
            size_t written = 0;
            (void)paths[k].convert(in, out.get(), cap, &written);
            const auto start = std::chrono::steady_clock::now();
            const bool ok = paths[k].convert(in, out.get(), cap, &written);
            seconds[k] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) {
                state.SkipWithError((paths[k].name + " failed").c_str());
                return;
            }
            benchmark::ClobberMemory();
        }
    }
    // Bytes converted over seconds, in units of 1e6: 1000 iterations of 1,000,000 bytes in 0.5 s
    // give 2000. These counters are the figures to compare, as the library's own time covers all
    // paths and the untimed runs.
    for (size_t k = 0; k < paths.size(); ++k)
        state.counters[paths[k].name] =
            seconds[k] > 0 ? (double)state.iterations() * (double)in.size() / seconds[k] / 1e6
                           : 0.0;
}

// The module must stay first, since disagreement takes entry 0 as its reference.
std::vector<Path> paths(const Module &m, const char *to, const char *from) {
    std::vector<Path> p = {{"module", module_path(m)}, {"libc", libc_path(to, from)}};
#if ICV_BENCH_HAVE_ICU
    p.push_back({"icu", icu_path(to, from)});
#endif
    return p;
}

// What each path makes of in, when all of them convert it: equal, or why not.
std::string disagreement(const std::vector<Path> &p, const std::string &in, std::string *agreed) {
    const size_t cap = 4 * in.size() + 64;
    std::unique_ptr<char[]> out(new char[cap]);
    for (size_t k = 0; k < p.size(); ++k) {
        size_t written = 0;
        if (!p[k].convert(in, out.get(), cap, &written)) return p[k].name + " fails";
        std::string got(out.get(), written);
        // The first path's output becomes the reference and later ones are compared with it byte
        // for byte, so *agreed is meaningful to the caller only when the result is empty.
        if (k == 0)
            *agreed = got;
        else if (got != *agreed)
            return p[k].name + " differs from the module";
    }
    return "";
}

}  // namespace

void register_utf8_paired(const std::string &module_dir, const std::vector<Input> &inputs) {
    const Module &to_utf8 = load(module_dir, "GB18030@UTF-8.so");
    const Module &from_utf8 = load(module_dir, "UTF-8@GB18030.so");
    for (const Input &in : inputs) {
        std::vector<Path> there = paths(to_utf8, "UTF-8", "GB18030");
        std::vector<Path> back = paths(from_utf8, "GB18030", "UTF-8");
        auto utf8 = std::make_shared<std::string>();
        std::string why = disagreement(there, in.bytes, utf8.get());
        std::string gb;
        // The agreed UTF-8 is the input of the way back, so this runs only once the way there has
        // succeeded.
        if (why.empty()) why = disagreement(back, *utf8, &gb);
        if (why.empty() && gb != in.bytes) why = "the way back is not the input";
        if (!why.empty()) {
            std::fprintf(stderr, "  utf8_paired/%s left out: %s\n", in.name.c_str(), why.c_str());
            continue;
        }
        // The benchmark keeps this pointer, not a copy, so inputs must stay alive and unchanged
        // until the benchmarks have run. The UTF-8 text is instead kept alive by the shared
        // pointer the second lambda copies.
        const std::string *gb18030 = &in.bytes;
        benchmark::RegisterBenchmark(
            ("utf8_paired/" + in.name).c_str(),
            [=](benchmark::State &state) { run_paired(state, *gb18030, there); });
        benchmark::RegisterBenchmark(
            ("utf8_back_paired/" + in.name).c_str(),
            [=](benchmark::State &state) { run_paired(state, *utf8, back); });
    }
}

}  // namespace bench
