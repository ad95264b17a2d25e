/*
 * The GB18030 -> UCS-4BE module against its peers on real text, on short
 * strings and on bad input, and the GB18030 -> UTF-8 and UTF-16LE modules
 * beside it on the same texts, every figure from paths run in turn within each
 * round (paired), so that their ratios come from the same stretch of time on
 * a machine whose speed drifts.  Prints medians over the rounds with their
 * spread (lowest and highest round) as a Markdown report.
 *
 *   icv_speed_targets --corpus=DIR [--rounds=N] [--bad_mb=N] [--only=SECTION]
 *                     [--modules=DIR]
 *
 * DIR holds the corpus that scripts/make-bench-corpus.sh builds (zh_man and
 * zh_chinese, GB18030); without it only the generated inputs are measured.
 * The modules are loaded with dlopen from this build's module directory, as
 * a host loads them.  Every output is compared with the C library's (and the
 * UTF-8 ones with encoding_rs's too, the UTF-16LE ones with encoding_rs's
 * only) before it is timed.
 */
#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "icv/icv.h"
#include "icv/icv_module.h"
#include "kernels/kernel_levels.h"

/* The pair loops this program carries, so that it can run each at a level
 * of its choosing: a benchmark's own way of pinning a level, which the
 * modules never see. */
const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                   icvfuzz::kAllPairLoopCount};

#if ICV_BENCH_HAVE_ENCODING_RS
extern "C" size_t encoding_rs_gb18030_to_utf16(const unsigned char *in, size_t in_len,
                                               uint16_t *out, size_t out_len);
extern "C" size_t encoding_rs_gb18030_to_utf8(const unsigned char *in, size_t in_len,
                                              unsigned char *out, size_t out_len);
#endif

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "icv_speed_targets: %s\n", what.c_str());
    std::exit(1);
}

// ---- the converters --------------------------------------------------------

struct Module : icv_entry_points {};

Module load_module(const std::string &dir, const char *name) {
    Module m{};
    const std::string path = dir + "/" + name;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr || !icv_find_entry_points(h, &m) || m.iconvstr == nullptr)
        die("cannot load " + path);
    return m;
}

// The input in calls of at most `window` bytes (0: one call) into out, then a
// flush; the output bytes, or -1.  A character cut by the end of a window is
// presented again with the next.
long module_convert(const Module &m, void *cd, const std::string &in, size_t window, char *out,
                    size_t cap) {
    const char *ip = in.data();
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = m.iconv(cd, &ip, &il, &op, &ol);
        if (r == (size_t)-1 && !(errno == EINVAL && window != 0 && il < w)) return -1;
        total -= w - il;
    }
    size_t zero = 0;
    if (m.iconv(cd, nullptr, &zero, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

long libc_convert(iconv_t cd, const std::string &in, size_t window, char *out, size_t cap) {
    char *ip = const_cast<char *>(in.data());
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        if (r == (size_t)-1 && !(errno == EINVAL && window != 0 && il < w)) return -1;
        total -= w - il;
    }
    iconv(cd, nullptr, nullptr, &op, &ol);
    return (long)(cap - ol);
}

// ---- paired rounds ---------------------------------------------------------

struct Path {
    std::string name;
    double bytes;                 // bytes a run counts (input, or output where said)
    std::function<long()> run;    // one run; its output bytes, or -1
};

struct Figures {
    std::vector<double> mbs; // per round, 10^6 bytes per second
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Repeats of each path per round so that one sample takes about 20 ms.
std::vector<int> repeats_for(const std::vector<Path> &paths) {
    std::vector<int> reps;
    for (const Path &p : paths) {
        (void)p.run();
        const auto t0 = Clock::now();
        if (p.run() < 0) die(p.name + " failed");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        reps.push_back(std::max(1, (int)(0.02 / std::max(s, 1e-9))));
    }
    return reps;
}

std::vector<Figures> run_paired(const std::vector<Path> &paths, int rounds) {
    const std::vector<int> reps = repeats_for(paths);
    std::vector<Figures> f(paths.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < paths.size(); ++k) {
            (void)paths[k].run();
            const auto t0 = Clock::now();
            for (int i = 0; i < reps[k]; ++i)
                if (paths[k].run() < 0) die(paths[k].name + " failed");
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            f[k].mbs.push_back(paths[k].bytes * reps[k] / s / 1e6);
        }
    return f;
}

std::string fixed(double v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

// "median (lowest-highest)" of a per-round series.
std::string spread(const std::vector<double> &v, int digits) {
    return fixed(median(v), digits) + " (" + fixed(*std::min_element(v.begin(), v.end()), digits) +
           "-" + fixed(*std::max_element(v.begin(), v.end()), digits) + ")";
}

std::vector<double> ratios(const Figures &a, const Figures &b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.mbs.size(); ++i) r.push_back(a.mbs[i] / b.mbs[i]);
    return r;
}

/* A target: met when value >= at_least, or, for an upper limit given as a
 * negative at_least, when value <= -at_least. */
struct Target {
    std::string what;
    double value;
    double at_least;
    std::string shown;
};
std::vector<Target> targets;

void target(const std::string &what, const std::vector<double> &series, double at_least,
            int digits = 2) {
    targets.push_back({what, median(series), at_least, spread(series, digits)});
}

// ---- inputs ----------------------------------------------------------------

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Byte length of the GB18030 character at p (well-formed input).
size_t char_len(const unsigned char *p) {
    if (p[0] < 0x80) return 1;
    return p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
}

// Pure two-byte text from the GB2312 rows every converter maps alike.
std::string two_byte_text(size_t bytes) {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += (char)(0xB0 + (x >> 16) % 0x27);
        s += (char)(0xA1 + (x >> 8) % 0x5E);
    }
    return s;
}

std::string ascii_text(size_t bytes) {
    static const char words[] = "the quick brown fox jumps over a lazy dog; ";
    std::string s;
    while (s.size() < bytes) s += words;
    s.resize(bytes);
    return s;
}

// Strings of at most n bytes cut at character boundaries of text.
std::vector<std::string> short_strings(const std::string &text, size_t n, size_t count) {
    std::vector<std::string> out;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t i = 0;
    while (out.size() < count && i + n + 4 < text.size()) {
        size_t j = i;
        while (j + char_len(p + j) - i <= n) j += char_len(p + j);
        out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

const char *best_level() {
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2")) return "AVX-512";
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return "AVX2";
    return "SSE2";
}

std::string cpu_model() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// ---- the sections ------------------------------------------------------------

struct Bench {
    Module m;
    Module utf8;    // GB18030@UTF-8.so
    Module utf16le; // GB18030@UTF-16LE.so
    int rounds = 11;
    size_t allocs = 0, calls = 0;
    std::string module_dir = ICV_MODULE_DIR; // --modules: another build's, for figures before
};

// The index of the path called name.
size_t path_index(const std::vector<Path> &paths, const std::string &name) {
    for (size_t k = 0; k < paths.size(); ++k)
        if (paths[k].name == name) return k;
    die("no path " + name);
}

void section_throughput(Bench &b, const std::string &name, const std::string &text, bool real) {
    const size_t cap = 4 * text.size() + 64;
    std::vector<char> out(cap), ref(cap), ref8(cap);
    void *cd = b.m.open();
    void *cd8 = b.utf8.open();
    void *cd16 = b.utf16le.open();
    iconv_t lc = iconv_open("UCS-4BE", "GB18030");
    iconv_t lc8 = iconv_open("UTF-8", "GB18030");
    const long want = libc_convert(lc, text, 0, ref.data(), cap);
    const long want8 = libc_convert(lc8, text, 0, ref8.data(), cap);
    for (size_t window : {0, 65536, 4096}) {
        const long got = module_convert(b.m, cd, text, window, out.data(), cap);
        if (got != want || std::memcmp(out.data(), ref.data(), (size_t)want) != 0)
            die("module and C library differ on " + name);
    }
    {
        const long got = module_convert(b.utf8, cd8, text, 0, out.data(), cap);
        if (got != want8 || std::memcmp(out.data(), ref8.data(), (size_t)want8) != 0)
            die("UTF-8 module and C library differ on " + name);
    }
    const double n = (double)text.size();
    std::vector<Path> paths = {
        {"module, one call", n, [&] { return module_convert(b.m, cd, text, 0, out.data(), cap); }},
        {"C iconv, one call", n, [&] { return libc_convert(lc, text, 0, out.data(), cap); }},
        {"module, 64 KiB calls", n,
         [&] { return module_convert(b.m, cd, text, 65536, out.data(), cap); }},
        {"C iconv, 64 KiB calls", n,
         [&] { return libc_convert(lc, text, 65536, out.data(), cap); }},
        {"module, 4 KiB calls", n,
         [&] { return module_convert(b.m, cd, text, 4096, out.data(), cap); }},
        {"memcpy of the output size", n, [&] {
             std::memcpy(out.data(), ref.data(), (size_t)want);
             return want;
         }},
        {"module to UTF-8, one call", n,
         [&] { return module_convert(b.utf8, cd8, text, 0, out.data(), cap); }},
        {"C iconv to UTF-8, one call", n,
         [&] { return libc_convert(lc8, text, 0, out.data(), cap); }},
        {"module to UTF-16LE, one call", n,
         [&] { return module_convert(b.utf16le, cd16, text, 0, out.data(), cap); }},
    };
#if ICV_BENCH_HAVE_ENCODING_RS
    std::vector<uint16_t> u16(text.size() + 16);
    std::vector<unsigned char> u8(3 * text.size() + 16);
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    if (encoding_rs_gb18030_to_utf16(in, text.size(), u16.data(), u16.size()) != (size_t)want / 4)
        die("encoding_rs decodes " + name + " to another number of characters");
    const size_t rs8 = encoding_rs_gb18030_to_utf8(in, text.size(), u8.data(), u8.size());
    if (rs8 != (size_t)want8 || std::memcmp(u8.data(), ref8.data(), rs8) != 0)
        die("encoding_rs and C library differ on " + name + " to UTF-8");
    {
        // encoding_rs writes native-endian units: little-endian here.
        const long got = module_convert(b.utf16le, cd16, text, 0, out.data(), cap);
        if (got != want / 2 || std::memcmp(out.data(), u16.data(), (size_t)got) != 0)
            die("UTF-16LE module and encoding_rs differ on " + name);
    }
    paths.push_back({"encoding_rs to UTF-16", n, [&] {
                         return (long)encoding_rs_gb18030_to_utf16(in, text.size(), u16.data(),
                                                                   u16.size());
                     }});
    paths.push_back({"encoding_rs to UTF-8", n, [&] {
                         return (long)encoding_rs_gb18030_to_utf8(in, text.size(), u8.data(),
                                                                  u8.size());
                     }});
#endif
    std::vector<Figures> f = run_paired(paths, b.rounds);
    auto at = [&](const char *path) -> const Figures & { return f[path_index(paths, path)]; };

    std::printf("\n### %s: %zu bytes%s\n\n| path | MB/s of input | x C iconv, same calls |\n"
                "|---|---:|---:|\n",
                name.c_str(), text.size(),
                text.size() <= (1u << 20) ? " (at most 1 MiB: the input stays in the caches)"
                                          : " (larger than the caches)");
    // Each module path against the C library's path with the same calls.
    const std::pair<const char *, const char *> against[] = {
        {"module, one call", "C iconv, one call"},
        {"module, 64 KiB calls", "C iconv, 64 KiB calls"},
        {"module to UTF-8, one call", "C iconv to UTF-8, one call"},
    };
    for (size_t k = 0; k < paths.size(); ++k) {
        std::string x = "";
        for (const auto &[mod, libc] : against)
            if (paths[k].name == mod) x = spread(ratios(f[k], at(libc)), 2);
        std::printf("| %s | %s | %s |\n", paths[k].name.c_str(), spread(f[k].mbs, 0).c_str(),
                    x.c_str());
    }
    const Figures &one = at("module, one call");
    if (real) {
        target(name + ": one call >= 2.5 x C iconv", ratios(one, at("C iconv, one call")), 2.5);
        target(name + ": 64 KiB calls >= 2.5 x C iconv",
               ratios(at("module, 64 KiB calls"), at("C iconv, 64 KiB calls")), 2.5);
        target(name + ": 4 KiB calls >= 0.95 x one call", ratios(at("module, 4 KiB calls"), one),
               0.95);
#if ICV_BENCH_HAVE_ENCODING_RS
        target(name + ": >= 2 x encoding_rs to UTF-16", ratios(one, at("encoding_rs to UTF-16")),
               2);
        target(name + ": UTF-8 >= 2 x encoding_rs to UTF-8",
               ratios(at("module to UTF-8, one call"), at("encoding_rs to UTF-8")), 2);
        target(name + ": UTF-16LE >= 2 x encoding_rs to UTF-16",
               ratios(at("module to UTF-16LE, one call"), at("encoding_rs to UTF-16")), 2);
#endif
    }
    if (name == "two-byte") target("two-byte: >= 2000 MB/s of input", one.mbs, 2000, 0);
    if (name == "ASCII")
        target("ASCII: >= 0.6 x memcpy of the output size",
               ratios(one, at("memcpy of the output size")), 0.6);

    // Heap allocations over calls of each shape, outside the timed rounds.
    const uint64_t before = bench_alloc_count();
    size_t calls = 0;
    for (size_t window : {0, 65536, 4096}) {
        (void)module_convert(b.m, cd, text, window, out.data(), cap);
        calls += window == 0 ? 2 : text.size() / window + 2;
    }
    b.allocs += bench_alloc_count() - before;
    b.calls += calls;
    iconv_close(lc8);
    iconv_close(lc);
    b.utf16le.close(cd16);
    b.utf8.close(cd8);
    b.m.close(cd);
}

// Nanoseconds per call of f, over enough calls to take about 50 ms, median
// over the rounds; paired like the rest.
std::vector<std::vector<double>> per_call_ns(const std::vector<std::function<void()>> &fs,
                                             int rounds, size_t calls) {
    std::vector<std::vector<double>> ns(fs.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < fs.size(); ++k) {
            const auto t0 = Clock::now();
            for (size_t i = 0; i < calls; ++i) fs[k]();
            ns[k].push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
                            (double)calls);
        }
    return ns;
}

std::vector<double> over(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

void section_open_close(Bench &b) {
    const Module &m = b.m;
    const char *lib = GENERIC_TRANSLIT_LIB_PATH;
    std::vector<std::vector<double>> ns = per_call_ns(
        {[&] { m.close(m.open()); },
         [] { iconv_close(iconv_open("UCS-4BE", "GB18030")); },
         [&] { (void)!access(lib, F_OK); },
         [&] {
             void *h = dlopen(lib, RTLD_LAZY);
             if (h) dlclose(h);
         }},
        b.rounds, 20000);
    std::printf("\n### Open and close\n\n| path | ns per call |\n|---|---:|\n"
                "| module _icv_open + _icv_close | %s |\n| C iconv_open + iconv_close | %s |\n"
                "| the file check alone (failed access) | %s |\n"
                "| a failed dlopen of the library, as before | %s |\n",
                spread(ns[0], 0).c_str(), spread(ns[1], 0).c_str(), spread(ns[2], 0).c_str(),
                spread(ns[3], 0).c_str());
    std::vector<double> share = over(ns[2], ns[0]);
    for (double &v : share) v *= 100;
    std::printf("\nThe file check is %s %% of the module's open + close.\n",
                spread(share, 0).c_str());
    // An upper limit: at_least holds its negative.
    std::vector<double> r = over(ns[0], ns[1]);
    targets.push_back({"open + close <= 4 x C (module / C)", median(r), -4, spread(r, 2)});
}

void section_iconvstr(Bench &b, const std::string &text) {
    const Module &m = b.m;
    for (size_t n : {16, 256}) {
        std::vector<std::string> strings = short_strings(text, n, 512);
        std::vector<char> out(4 * n + 64);
        size_t next = 0, next_c = 0;
        std::vector<std::vector<double>> ns = per_call_ns(
            {[&] {
                 const std::string &s = strings[next++ % strings.size()];
                 size_t il = s.size(), ol = out.size();
                 if (m.iconvstr(s.data(), &il, out.data(), &ol, 0) == (size_t)-1) die("iconvstr");
             },
             [&] {
                 const std::string &s = strings[next_c++ % strings.size()];
                 iconv_t cd = iconv_open("UCS-4BE", "GB18030");
                 (void)libc_convert(cd, s, 0, out.data(), out.size());
                 iconv_close(cd);
             }},
            b.rounds, 20000);
        std::printf("\n### One-shot conversion of %zu-byte strings (%zu strings of the corpus)\n\n"
                    "| path | ns per string |\n|---|---:|\n| module _icv_iconvstr | %s |\n"
                    "| C iconv_open, iconv, flush, iconv_close | %s |\n",
                    n, strings.size(), spread(ns[0], 0).c_str(), spread(ns[1], 0).c_str());
        std::vector<double> r = over(ns[0], ns[1]);
        const double limit = n == 16 ? 3 : 2;
        targets.push_back({"_icv_iconvstr on " + std::to_string(n) + "-byte strings <= " +
                               fixed(limit, 0) + " x C (module / C)",
                           median(r), -limit, spread(r, 2)});
    }
}

// The same one-shot strings through libicv, which finds the module file and
// opens it for each string, against the module's own _icv_iconvstr: what the
// library adds once the file was opened once.
void section_library_iconvstr(Bench &b, const std::string &text) {
    const Module &m = b.m;
    if (icv_set_module_dir(b.module_dir.c_str()) != 0) die("icv_set_module_dir");
    for (size_t n : {16, 256}) {
        std::vector<std::string> strings = short_strings(text, n, 512);
        std::vector<char> out(4 * n + 64);
        size_t next = 0, next_l = 0;
        std::vector<std::vector<double>> ns = per_call_ns(
            {[&] {
                 const std::string &s = strings[next++ % strings.size()];
                 size_t il = s.size(), ol = out.size();
                 if (m.iconvstr(s.data(), &il, out.data(), &ol, 0) == (size_t)-1) die("iconvstr");
             },
             [&] {
                 const std::string &s = strings[next_l++ % strings.size()];
                 size_t il = s.size(), ol = out.size();
                 if (icv_convert_string("UCS-4BE", "GB18030", s.data(), &il, out.data(), &ol,
                                        0) < 0)
                     die(std::string("icv_convert_string: ") + icv_last_error());
             }},
            b.rounds, 20000);
        std::printf("\n### libicv one-shot conversion of %zu-byte strings\n\n"
                    "| path | ns per string |\n|---|---:|\n| module _icv_iconvstr | %s |\n"
                    "| icv_convert_string | %s |\n",
                    n, spread(ns[0], 0).c_str(), spread(ns[1], 0).c_str());
        std::vector<double> r = over(ns[1], ns[0]);
        targets.push_back({"icv_convert_string on " + std::to_string(n) +
                               "-byte strings <= 1.3 x _icv_iconvstr (library / module)",
                           median(r), -1.3, spread(r, 2)});
    }
}

// ---- every module at every level ---------------------------------------------

struct Codeset {
    const char *name;
    const encoding_desc *desc;
    bool gb18030; // an edition of GB18030
    bool unicode; // a Unicode form
};

const Codeset kCodesets[] = {
#define ICV_CODESET(member, name, descriptor, aliases, edition, pair_loops) \
    {name, &descriptor, std::string_view(name).starts_with("GB18030"),   \
     std::string_view(name).starts_with("UTF") || std::string_view(name).starts_with("UCS")},
#include "codesets/codesets.def"
};

// The C library's name of a code set.
const char *libc_name(const Codeset &c) {
    return std::string_view(c.name) == "GB18030-2022" ? "GB18030" : c.name;
}

// An engine state bound to two descriptors, as a module binds them.
struct EngineState {
    generic_iconv_state *st;
    EngineState(const encoding_desc *from, const encoding_desc *to) {
        st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
        st->from_enc = from;
        st->to_enc = to;
        if (st == nullptr || _generic_iconv_open(st) != 1) die("engine state");
    }
    ~EngineState() {
        _generic_iconv_close(st);
        std::free(st);
    }
    EngineState(const EngineState &) = delete;
    EngineState &operator=(const EngineState &) = delete;
};

// The whole input in one call through st's pair loop at `level`, then a
// flush; the output bytes, or -1.
long loop_convert(kernel_level level, generic_iconv_state *st, const std::string &in,
                  char *out, size_t cap) {
    const char *ip = in.data();
    size_t il = in.size();
    char *op = out;
    size_t ol = cap;
    _generic_iconv(st, nullptr, nullptr, nullptr, nullptr);
    if (generic_iconv_at_level(st, level, &ip, &il, &op, &ol) == (size_t)-1 || il != 0)
        return -1;
    if (_generic_iconv(st, nullptr, nullptr, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

const char *const kLevelNames[KERNEL_LEVEL_COUNT] = {"scalar", "SSE2", "AVX2", "AVX-512", "NEON"};

/*
 * Every module (each ordered pair of a GB18030 edition and a Unicode form),
 * on real text in its source's form: the module as loaded (the level it
 * chooses, one call and 64 KiB calls) and its pair loop at each level this
 * CPU runs (one call), each against the C library's iconv in the same round.
 * Outputs are compared with the C library's where both write the same form
 * (the C library writes UTF-16 and UTF-32 little-endian after its mark).
 */
void section_every_module(Bench &b, const std::string &corpus_name, const std::string &gb_text) {
    std::printf("\n### Every module, %s\n\n| module | path | MB/s | C iconv MB/s | x C iconv |\n"
                "|---|---|---:|---:|---:|\n",
                corpus_name.c_str());
    for (const Codeset &from : kCodesets)
        for (const Codeset &to : kCodesets) {
            if (from.gb18030 == to.gb18030 || from.gb18030 == from.unicode || to.gb18030 == to.unicode)
                continue;
            const std::string module_name = std::string(from.name) + "@" + to.name + ".so";
            std::string text = gb_text;
            if (!from.gb18030) {
                // The text in the source's form, as the C library writes it.
                iconv_t cd = iconv_open(libc_name(from), "GB18030");
                std::vector<char> buf(4 * gb_text.size() + 64);
                const long n = libc_convert(cd, gb_text, 0, buf.data(), buf.size());
                iconv_close(cd);
                if (n < 0) die("C iconv to " + std::string(from.name));
                text.assign(buf.data(), (size_t)n);
            }
            const size_t cap = 4 * text.size() + 64;
            std::vector<char> out(cap), ref(cap);
            iconv_t lc = iconv_open(libc_name(to), libc_name(from));
            if (lc == (iconv_t)-1) die("C iconv has no " + module_name);
            const long want = libc_convert(lc, text, 0, ref.data(), cap);
            const Module m = load_module(b.module_dir, module_name.c_str());
            void *cd = m.open();
            const long got = module_convert(m, cd, text, 0, out.data(), cap);
            const std::string to_name = to.name;
            const bool comparable = to_name != "UTF-16" && to_name != "UTF-32";
            if (got < 0 || (comparable && (got != want || std::memcmp(out.data(), ref.data(),
                                                                     (size_t)want) != 0)))
                die(module_name + " and C iconv differ on " + corpus_name);
            const double n = (double)text.size();
            std::vector<Path> paths = {
                {"module, one call", n, [&] { return module_convert(m, cd, text, 0, out.data(), cap); }},
                {"module, 64 KiB calls", n,
                 [&] { return module_convert(m, cd, text, 65536, out.data(), cap); }},
                {"C iconv", n, [&] { return libc_convert(lc, text, 0, out.data(), cap); }},
            };
            EngineState st(from.desc, to.desc);
            const pair_loop *loop = generic_iconv_pair_loop_for(st.st);
            if (loop != nullptr) {
                for (int l = 0; l < KERNEL_LEVEL_COUNT; ++l) {
                    const kernel_level level = static_cast<kernel_level>(l);
                    if (loop->at_level[l] == nullptr || !kernel_level_runs(level)) continue;
                    if (loop_convert(level, st.st, text, out.data(), cap) != got)
                        die(module_name + " at level " + kLevelNames[l] + " differs");
                    paths.push_back({std::string("loop at ") + kLevelNames[l], n, [&, level] {
                                         return loop_convert(level, st.st, text,
                                                             out.data(), cap);
                                     }});
                }
            }
            const std::vector<Figures> f = run_paired(paths, b.rounds);
            for (size_t k = 0; k < paths.size(); ++k) {
                if (k == 2) continue;
                const std::vector<double> r = ratios(f[k], f[2]);
                std::printf("| %s | %s | %s | %s | %s |\n", module_name.c_str(),
                            paths[k].name.c_str(), spread(f[k].mbs, 0).c_str(),
                            spread(f[2].mbs, 0).c_str(), spread(r, 2).c_str());
                if (k < 2)
                    target(module_name + ", " + paths[k].name + ", " + corpus_name +
                               " >= 2 x C iconv",
                           r, 2.0);
            }
            m.close(cd);
            iconv_close(lc);
        }
}

// Bad input: illegal bytes under each policy against valid text of the same
// size, both in 1 MiB calls into one reused output buffer.
void section_bad_input(Bench &b, const Module &m, const std::string &name,
                       const std::string &valid_text, size_t megabytes) {
    const size_t total = megabytes * 1000000;
    const size_t window = 1 << 20;
    std::string valid;
    while (valid.size() < window) valid += valid_text;
    valid.resize(window);
    // Cut at a character boundary.
    {
        const auto *p = reinterpret_cast<const unsigned char *>(valid.data());
        size_t i = 0;
        while (i + char_len(p + i) <= valid.size()) i += char_len(p + i);
        valid.resize(i);
    }
    const std::string bad(window, '\x80');
    std::vector<char> out(24 * window + 64);
    auto run = [&](void *cd, const std::string &in) -> long {
        long written = 0;
        for (size_t done = 0; done < total; done += in.size()) {
            const long w = module_convert(m, cd, in, 0, out.data(), out.size());
            if (w < 0) return -1;
            written += w;
        }
        return written;
    };
    void *plain = m.open();
    void *discard = m.open_attr(FLAG_ILLEGAL_DISCARD, nullptr);
    void *replace = m.open_attr(FLAG_ILLEGAL_REPLACE, nullptr);
    void *hex = m.open_attr(FLAG_ILLEGAL_HEX, nullptr);
    const long valid_out = run(plain, valid), hex_out = run(hex, bad),
               replace_out = run(replace, bad);
    const double n = (double)total;
    std::vector<Path> paths = {
        {"valid text", n, [&] { return run(plain, valid); }},
        {"0x80 under discard", n, [&] { return run(discard, bad); }},
        {"0x80 under replace", n, [&] { return run(replace, bad); }},
        {"0x80 under hex", n, [&] { return run(hex, bad); }},
    };
    const int rounds = std::max(3, b.rounds / 3);
    std::vector<Figures> f = run_paired(paths, rounds);
    std::printf("\n### Bad input, %s: %zu MB in 1 MiB calls\n\n| path | MB/s of input | "
                "MB/s of output |\n|---|---:|---:|\n",
                name.c_str(), megabytes);
    const double out_per_in[] = {(double)valid_out / n, 0, (double)replace_out / n,
                                 (double)hex_out / n};
    for (size_t k = 0; k < paths.size(); ++k) {
        std::vector<double> o;
        for (double v : f[k].mbs) o.push_back(v * out_per_in[k]);
        std::printf("| %s | %s | %s |\n", paths[k].name.c_str(), spread(f[k].mbs, 0).c_str(),
                    k == 1 ? "-" : spread(o, 0).c_str());
    }
    // Time ratios: valid time / bad time >= 0.5 means within 2x.
    target(name + ", discard: within 2 x the time of valid text", ratios(f[1], f[0]), 0.5);
    target(name + ", replace: within 2 x the time of valid text", ratios(f[2], f[0]), 0.5);
    std::vector<double> per_out;
    for (size_t i = 0; i < f[0].mbs.size(); ++i)
        per_out.push_back(f[3].mbs[i] * out_per_in[3] / (f[0].mbs[i] * out_per_in[0]));
    target(name + ", hex: within 2 x valid text's time per output byte", per_out, 0.5);
    for (void *cd : {plain, discard, replace, hex}) m.close(cd);
}

} // namespace

int main(int argc, char **argv) {
    Bench b;
    std::string corpus;
    size_t bad_mb = 100;
    std::string only; // one section: throughput, open, iconvstr, library, modules or bad
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--corpus=", 0) == 0) corpus = a.substr(9);
        else if (a.rfind("--rounds=", 0) == 0) b.rounds = std::atoi(a.c_str() + 9);
        else if (a.rfind("--bad_mb=", 0) == 0) bad_mb = std::strtoul(a.c_str() + 9, nullptr, 0);
        else if (a.rfind("--only=", 0) == 0) only = a.substr(7);
        else if (a.rfind("--modules=", 0) == 0) b.module_dir = a.substr(10);
        else die("unknown argument " + a);
    }
    b.m = load_module(b.module_dir, "GB18030@UCS-4BE.so");
    b.utf8 = load_module(b.module_dir, "GB18030@UTF-8.so");
    b.utf16le = load_module(b.module_dir, "GB18030@UTF-16LE.so");
    const std::string mixed = corpus.empty() ? "" : read_file(corpus + "/zh_man.gb18030");
    const std::string chinese = corpus.empty() ? "" : read_file(corpus + "/zh_chinese.gb18030");

    std::printf("## Paired figures\n\nCPU: %s; kernels: %s (the best level of this CPU); "
                "g++ %s; %d rounds, each path in turn per round; median (lowest-highest "
                "round).\n",
                cpu_model().c_str(), best_level(), __VERSION__, b.rounds);
#if !ICV_BENCH_HAVE_ENCODING_RS
    std::printf("\nencoding_rs: not built (no cargo or no librust-encoding-rs-dev).\n");
#else
    std::printf("\nencoding_rs 0.8.31, built without simd-accel.\n");
#endif
    auto wanted = [&](const char *section) { return only.empty() || only == section; };
    if (wanted("throughput")) {
        if (!mixed.empty()) section_throughput(b, "zh_man (mixed real text)", mixed, true);
        if (!chinese.empty())
            section_throughput(b, "zh_chinese (nearly all Chinese)", chinese, true);
        section_throughput(b, "two-byte", two_byte_text(1 << 20), false);
        section_throughput(b, "ASCII", ascii_text(1 << 20), false);
    }
    if (wanted("open")) section_open_close(b);
    const std::string &strings_from = mixed.empty() ? two_byte_text(1 << 20) : mixed;
    if (wanted("iconvstr")) section_iconvstr(b, strings_from);
    if (wanted("library")) section_library_iconvstr(b, strings_from);
    if (wanted("modules")) {
        if (!mixed.empty()) section_every_module(b, "zh_man", mixed);
        const std::string messages =
            corpus.empty() ? "" : read_file(corpus + "/zh_messages.gb18030");
        if (!messages.empty()) section_every_module(b, "zh_messages", messages);
    }
    if (wanted("bad")) {
        const std::string &valid = mixed.empty() ? two_byte_text(1 << 20) : mixed;
        section_bad_input(b, b.m, "GB18030 -> UCS-4BE", valid, bad_mb);
        section_bad_input(b, b.utf8, "GB18030 -> UTF-8", valid, bad_mb);
        section_bad_input(b, b.utf16le, "GB18030 -> UTF-16LE", valid, bad_mb);
    }

    std::printf("\nHeap allocations per _icv_iconv call: %.3f (%zu calls)\n",
                b.calls ? (double)b.allocs / (double)b.calls : 0.0, b.calls);
    std::printf("\n### Targets\n\n| target | median (lowest-highest) | |\n|---|---:|---|\n");
    for (const Target &t : targets) {
        const bool met = t.at_least >= 0 ? t.value >= t.at_least : t.value <= -t.at_least;
        std::printf("| %s | %s | %s |\n", t.what.c_str(), t.shown.c_str(), met ? "met" : "MISSED");
    }
    std::printf("| zero heap allocations per call | %zu | %s |\n", b.allocs,
                b.allocs == 0 ? "met" : "MISSED");
    return 0;
}
