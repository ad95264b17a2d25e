// SPDX-License-Identifier: MIT
/*
 * The modules from the Unicode forms to GB18030 and GB18030-2022 against the
 * C library's iconv for the same pair, on real text: every *.gb18030 file of
 * a corpus directory (scripts/make-bench-corpus.sh), converted by the C
 * library into each source form first.  For each pair, text and call size
 * the paths run in turn within each round (paired), and the report gives
 * medians over the rounds with their spread (lowest and highest round).
 *
 *   icv_reverse_pairs --corpus=DIR [--rounds=N] [--old=MODULE_DIR] [--only=TEXT]
 *                     [--level=scalar|sse2|avx2|avx512]
 *
 * --old adds the same modules of another build (a tree before a change),
 * paired with this build's.  --only keeps the pairs whose name contains
 * TEXT ("UTF-16LE@", "@GB18030-2022").  --level runs this build's pair loops
 * in this process with their kernels at that level, in place of the
 * modules (which run the best level of the CPU).  Every output is compared
 * with the C library's before it is timed.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "icv/icv_module.h"
#include "pairs/ucs4be_to_gb18030.h"
#include "pairs/unicode_to_gb18030.h"

/* The engine in this process converts through the loops to GB18030. */
static const pair_loop *const bench_pair_loops[] = {&ucs4be_to_gb18030_loop,
#define ICV_LOOP_ADDRESS(name) &name,
                                                    ICV_UNICODE_TO_GB18030_LOOPS(ICV_LOOP_ADDRESS)
#undef ICV_LOOP_ADDRESS
};
const pair_loop_table generic_iconv_pair_loops = {
    bench_pair_loops, sizeof bench_pair_loops / sizeof bench_pair_loops[0]};

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "icv_reverse_pairs: %s\n", what.c_str());
    std::exit(1);
}

struct Module : icv_entry_points {
    void *cd = nullptr;
    /* In this process: the engine's state and the pair loop at one level. */
    generic_iconv_state *st = nullptr;
    kernel_level level = KERNEL_SCALAR;
};

const encoding_desc *descriptor(const std::string &name) {
    static const std::pair<const char *, const encoding_desc *> all[] = {
        {"UTF-8", &utf8_desc},       {"UTF-16", &utf16_desc},
        {"UTF-16BE", &utf16be_desc}, {"UTF-16LE", &utf16le_desc},
        {"UTF-32", &utf32_desc},     {"UTF-32BE", &utf32be_desc},
        {"UTF-32LE", &utf32le_desc}, {"UCS-4BE", &ucs4be_desc},
        {"GB18030", &gb18030_desc},  {"GB18030-2022", &gb18030_2022_desc}};
    for (const auto &[n, d] : all)
        if (name == n) return d;
    die("no descriptor " + name);
}

/* The pair's loop in this process with its kernels at `level`. */
Module engine_at_level(const std::string &from, const std::string &to, int level) {
    Module m{};
    m.st = new generic_iconv_state{};
    m.st->from_enc = descriptor(from);
    m.st->to_enc = descriptor(to);
    if (_generic_iconv_open(m.st) != 1) die("cannot set up " + from + " -> " + to);
    if (generic_iconv_pair_loop_for(m.st) == nullptr) die("no pair loop for " + from + " -> " + to);
    m.level = static_cast<kernel_level>(level);
    return m;
}

/* A module of another build goes into a namespace of its own, so that it
 * finds its own libicv-codesets.so.1 and not this build's, which the
 * dynamic linker would otherwise take for it by its name. */
Module load_module(const std::string &dir, const std::string &name, bool own_namespace = false) {
    Module m{};
    const std::string path = dir + "/" + name;
    void *h = own_namespace ? dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL)
                            : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr || !icv_find_entry_points(h, &m)) die("cannot load " + path);
    m.cd = m.open();
    if (m.cd == ICV_HANDLE_FAILED) die("cannot open " + path);
    return m;
}

/* The input in calls of at most `window` bytes (0: one call), then a flush;
 * the output bytes, or -1.  A call that stops short of its window has met a
 * character cut by the window's end, which the next call presents again
 * (the texts are valid and the room ample): errno is not looked at, since a
 * module in a namespace of its own sets its own C library's. */
template <class Convert>
long convert_in_calls(Convert convert, const std::string &in, size_t window, char *out,
                      size_t cap) {
    const char *ip = in.data();
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = convert(&ip, &il, &op, &ol);
        if (r == (size_t)-1 && !(window != 0 && il < w)) return -1;
        total -= w - il;
    }
    if (convert(nullptr, nullptr, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

long module_convert(const Module &m, const std::string &in, size_t window, char *out, size_t cap) {
    return convert_in_calls(
        [&](const char **ip, size_t *il, char **op, size_t *ol) {
            if (m.st == nullptr) return m.iconv(m.cd, ip, il, op, ol);
            return generic_iconv_at_level(m.st, m.level, ip, il, op, ol);
        },
        in, window, out, cap);
}

long libc_convert(iconv_t cd, const std::string &in, size_t window, char *out, size_t cap) {
    return convert_in_calls(
        [&](const char **ip, size_t *il, char **op, size_t *ol) {
            return iconv(cd, const_cast<char **>(ip), il, op, ol);
        },
        in, window, out, cap);
}

std::string libc_text(const std::string &in, const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) die(std::string("the C library has no ") + from + " -> " + to);
    std::string out(4 * in.size() + 64, '\0');
    const long n = libc_convert(cd, in, 0, out.data(), out.size());
    iconv_close(cd);
    if (n < 0) die(std::string("the C library cannot convert the corpus to ") + to);
    out.resize((size_t)n);
    return out;
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string spread(const std::vector<double> &v, int digits) {
    char b[96];
    std::snprintf(b, sizeof b, "%.*f (%.*f-%.*f)", digits, median(v), digits,
                  *std::min_element(v.begin(), v.end()), digits,
                  *std::max_element(v.begin(), v.end()));
    return b;
}

std::vector<double> over(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

/* MB/s of input per round for each path, the paths run in turn in each
 * round, each repeated to take about 20 ms. */
std::vector<std::vector<double>> paired(const std::vector<std::function<long()>> &paths,
                                        double bytes, int rounds) {
    std::vector<int> reps;
    for (const auto &run : paths) {
        (void)run();
        const auto t0 = Clock::now();
        (void)run();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        reps.push_back(std::max(1, (int)(0.02 / std::max(s, 1e-9))));
    }
    std::vector<std::vector<double>> mbs(paths.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < paths.size(); ++k) {
            const auto t0 = Clock::now();
            for (int i = 0; i < reps[k]; ++i)
                if (paths[k]() < 0) die("a conversion failed while timed");
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            mbs[k].push_back(bytes * reps[k] / s / 1e6);
        }
    return mbs;
}

const char *const kSources[] = {"UTF-8",  "UTF-16",   "UTF-16BE", "UTF-16LE",
                                "UTF-32", "UTF-32BE", "UTF-32LE", "UCS-4BE"};
const char *const kTargets[] = {"GB18030", "GB18030-2022"};

}  // namespace

int main(int argc, char **argv) {
    std::string corpus, old_dir, only;
    int rounds = 9;
    int level = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--corpus=", 0) == 0)
            corpus = a.substr(9);
        else if (a.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(a.c_str() + 9));
        else if (a.rfind("--old=", 0) == 0)
            old_dir = a.substr(6);
        else if (a.rfind("--only=", 0) == 0)
            only = a.substr(7);
        else if (a.rfind("--level=", 0) == 0) {
            const std::string l = a.substr(8);
            level = l == "scalar" ? 0 : l == "sse2" ? 1 : l == "avx2" ? 2 : l == "avx512" ? 3 : -2;
            if (level < 0) die("unknown level " + l);
        } else
            die("unknown argument " + a);
    }
    if (corpus.empty()) die("usage: icv_reverse_pairs --corpus=DIR [--rounds=N] [--old=DIR]");
    std::vector<std::string> files;
    if (DIR *d = opendir(corpus.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 8 && n.compare(n.size() - 8, 8, ".gb18030") == 0) files.push_back(n);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) die("no *.gb18030 file in " + corpus);

    std::printf(
        "| pair | text | calls | MB/s of input | x C iconv |%s\n|---|---|---|---:|---:|%s\n",
        old_dir.empty() ? "" : " x old build |", old_dir.empty() ? "" : "---:|");
    for (const std::string &file : files) {
        const std::string gb = read_file(corpus + "/" + file);
        const std::string text_name = file.substr(0, file.size() - 8);
        for (const char *source : kSources) {
            const std::string in = libc_text(gb, source, "GB18030");
            for (const char *target : kTargets) {
                const std::string pair = std::string(source) + "@" + target;
                if (!only.empty() && pair.find(only) == std::string::npos) continue;
                Module now = level >= 0 ? engine_at_level(source, target, level)
                                        : load_module(ICV_MODULE_DIR, pair + ".so");
                Module old = old_dir.empty() ? Module{} : load_module(old_dir, pair + ".so", true);
                iconv_t lc = iconv_open("GB18030", source);
                const size_t cap = in.size() + 64;
                std::vector<char> out(cap);
                for (size_t window : {size_t{0}, size_t{65536}}) {
                    for (const Module *m : {&now, &old}) {
                        if (m->cd == nullptr && m->st == nullptr) continue;
                        const long got = module_convert(*m, in, window, out.data(), cap);
                        if (got != (long)gb.size() || std::memcmp(out.data(), gb.data(), gb.size()))
                            die(pair + " differs from the C library on " + file);
                    }
                    std::vector<std::function<long()>> paths = {
                        [&] { return module_convert(now, in, window, out.data(), cap); },
                        [&] { return libc_convert(lc, in, window, out.data(), cap); }};
                    if (old.cd != nullptr)
                        paths.push_back(
                            [&] { return module_convert(old, in, window, out.data(), cap); });
                    const auto mbs = paired(paths, (double)in.size(), rounds);
                    std::printf("| %s | %s | %s | %s | %s |", pair.c_str(), text_name.c_str(),
                                window ? "64 KiB" : "one", spread(mbs[0], 0).c_str(),
                                spread(over(mbs[0], mbs[1]), 2).c_str());
                    if (old.cd != nullptr)
                        std::printf(" %s |", spread(over(mbs[0], mbs[2]), 2).c_str());
                    std::printf("\n");
                    std::fflush(stdout);
                }
                iconv_close(lc);
                if (now.st != nullptr) {
                    _generic_iconv_close(now.st);
                    delete now.st;
                } else {
                    now.close(now.cd);
                }
                if (old.cd != nullptr) old.close(old.cd);
            }
        }
    }
    return 0;
}
