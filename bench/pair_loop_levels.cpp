// SPDX-License-Identifier: MIT
/*
 * Every pair loop at every kernel level this CPU runs, on real text: the
 * engine's generic_iconv_at_level on the whole text in one call, paired (each
 * loop at each level in turn within every round).  Prints, per loop, text
 * and level, the median input MB/s over the rounds with the lowest and
 * highest round, as a Markdown table, or tab-separated with --tsv.
 *
 *   icv_pair_loop_levels --corpus=DIR [--rounds=N] [--tsv]
 *   icv_pair_loop_levels --corpus=DIR --only=LOOP,TEXT,LEVEL --repeat=N
 *
 * The second form converts one path N times and nothing else after the
 * set-up, for a profiler or a counter of instructions (perf stat) to look at
 * one loop: "--only='GB18030 -> UTF-8,zh_man,sse2'".
 *
 * DIR holds the corpus of scripts/make-bench-corpus.sh (zh_man.gb18030,
 * zh_chinese.gb18030); the texts of the loops from the Unicode forms are
 * those converted.  The program links the engine and the pair loops, as the tests
 * do, so that it can pin the level; at every level the output must be what
 * _generic_iconv gives, at the level chosen when the program was loaded.
 */
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "encodings/UTF-16.h"
#include "encodings/UTF-32.h"
#include "encodings/UTF-8.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "kernels/kernel_levels.h"

const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                  icvfuzz::kAllPairLoopCount};

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "icv_pair_loop_levels: %s\n", what.c_str());
    std::exit(1);
}

const char *name_of(const encoding_desc *d) {
    const struct {
        const encoding_desc *desc;
        const char *name;
    } names[] = {{&gb18030_desc, "GB18030"},  {&gb18030_2022_desc, "GB18030-2022"},
                 {&ucs4be_desc, "UCS-4BE"},   {&utf8_desc, "UTF-8"},
                 {&utf16_desc, "UTF-16"},     {&utf16be_desc, "UTF-16BE"},
                 {&utf16le_desc, "UTF-16LE"}, {&utf32_desc, "UTF-32"},
                 {&utf32be_desc, "UTF-32BE"}, {&utf32le_desc, "UTF-32LE"}};
    for (const auto &n : names)
        if (n.desc == d) return n.name;
    return "?";
}

const char *level_name(kernel_level level) {
    switch (level) {
    case KERNEL_SCALAR: return "scalar";
    case KERNEL_SSE2: return "sse2";
    case KERNEL_AVX2: return "avx2";
    case KERNEL_AVX512: return "avx512";
    case KERNEL_NEON: return "neon";
    default: return "?";
    }
}

// One conversion state of the engine, as a module's open makes one.
class State {
public:
    State(const encoding_desc *from, const encoding_desc *to) {
        st_.from_enc = from;
        st_.to_enc = to;
        if (_generic_iconv_open(&st_) != 1) die("cannot open a state");
    }
    ~State() { _generic_iconv_close(&st_); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    generic_iconv_state *get() { return &st_; }

private:
    generic_iconv_state st_{};
};

// The whole text in one call and a flush, at `level` or, without one, as
// _generic_iconv converts (the record's best level); the output bytes, or -1.
long convert(generic_iconv_state *st, const kernel_level *level, const std::string &in,
             std::vector<char> &out) {
    const char *ip = in.data();
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    auto call = [&](const char **i, size_t *l) {
        return level ? generic_iconv_at_level(st, *level, i, l, &op, &ol)
                     : _generic_iconv(st, i, l, &op, &ol);
    };
    if (call(&ip, &il) == (size_t)-1 || il != 0) return -1;
    if (call(nullptr, nullptr) == (size_t)-1) return -1;
    return (long)(out.size() - ol);
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) die("cannot read " + path + " (scripts/make-bench-corpus.sh)");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Path {
    const pair_loop *loop;
    std::string text_name;
    const std::string *text;
    kernel_level level;
    int repeats = 1;
    std::vector<double> mbs;
};

}  // namespace

int main(int argc, char **argv) {
    std::string corpus, only;
    int rounds = 11, repeat = 0;
    bool tsv = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--corpus=", 0) == 0)
            corpus = a.substr(9);
        else if (a.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(a.c_str() + 9));
        else if (a == "--tsv")
            tsv = true;
        else if (a.rfind("--only=", 0) == 0)
            only = a.substr(7);
        else if (a.rfind("--repeat=", 0) == 0)
            repeat = std::max(0, std::atoi(a.c_str() + 9));
        else
            die("usage: icv_pair_loop_levels --corpus=DIR [--rounds=N] [--tsv] "
                "[--only=LOOP,TEXT,LEVEL --repeat=N]");
    }
    if (corpus.empty()) die("no --corpus=DIR");

    using Texts = std::vector<std::pair<std::string, std::string>>;
    Texts gb_texts;
    for (const char *name : {"zh_man", "zh_chinese"})
        gb_texts.emplace_back(name, read_file(corpus + "/" + name + ".gb18030"));
    // The texts in each source form of the loops, converted from GB18030.
    std::vector<std::pair<const encoding_desc *, Texts>> source_texts = {{&gb18030_desc, gb_texts}};
    source_texts.reserve(16); /* the references handed out stay valid */
    auto texts_in = [&](const encoding_desc *form) -> const Texts & {
        for (const auto &[desc, texts] : source_texts)
            if (desc == form) return texts;
        Texts texts;
        for (const auto &[name, text] : gb_texts) {
            std::vector<char> out(4 * text.size() + 64);
            State st(&gb18030_desc, form);
            const long n = convert(st.get(), nullptr, text, out);
            if (n < 0) die("cannot convert " + name + " to " + name_of(form));
            texts.emplace_back(name, std::string(out.data(), (size_t)n));
        }
        source_texts.emplace_back(form, std::move(texts));
        return source_texts.back().second;
    };
    for (const pair_loop *loop : icvfuzz::kAllPairLoops) (void)texts_in(loop->from_enc);

    std::vector<kernel_level> levels;
    for (int l = 0; l < KERNEL_LEVEL_COUNT; ++l)
        if (kernel_level_runs(static_cast<kernel_level>(l)))
            levels.push_back(static_cast<kernel_level>(l));

    std::vector<Path> paths;
    for (const pair_loop *loop : icvfuzz::kAllPairLoops) {
        const Texts &texts = texts_in(loop->from_enc);
        for (const auto &[name, text] : texts)
            for (kernel_level level : levels) paths.push_back({loop, name, &text, level, 1, {}});
    }

    if (!only.empty()) {
        for (const Path &p : paths) {
            const std::string id = std::string(name_of(p.loop->from_enc)) + " -> " +
                                   name_of(p.loop->to_enc) + "," + p.text_name + "," +
                                   level_name(p.level);
            if (id != only) continue;
            std::vector<char> buffer(4 * p.text->size() + 64);
            State st(p.loop->from_enc, p.loop->to_enc);
            for (int i = 0; i < repeat; ++i)
                if (convert(st.get(), &p.level, *p.text, buffer) < 0) die("a conversion failed");
            return 0;
        }
        die("no path " + only);
    }

    size_t biggest = 0;
    for (const Path &p : paths) biggest = std::max(biggest, p.text->size());
    std::vector<char> out(4 * biggest + 64), want(4 * biggest + 64);
    // Every level gives the best level's output; repeats so that a sample
    // takes about 20 ms.
    for (Path &p : paths) {
        State st(p.loop->from_enc, p.loop->to_enc);
        const long n = convert(st.get(), nullptr, *p.text, want);
        const auto t0 = Clock::now();
        State at(p.loop->from_enc, p.loop->to_enc);
        if (convert(at.get(), &p.level, *p.text, out) != n ||
            std::memcmp(out.data(), want.data(), (size_t)n) != 0)
            die(std::string(name_of(p.loop->from_enc)) + " -> " + name_of(p.loop->to_enc) + " at " +
                level_name(p.level) + " differs from the best level on " + p.text_name);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        p.repeats = std::max(1, (int)(0.02 / std::max(s, 1e-9)));
    }
    for (int r = 0; r < rounds; ++r)
        for (Path &p : paths) {
            State st(p.loop->from_enc, p.loop->to_enc);
            const auto t0 = Clock::now();
            for (int i = 0; i < p.repeats; ++i)
                if (convert(st.get(), &p.level, *p.text, out) < 0) die("a conversion failed");
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            p.mbs.push_back((double)p.text->size() * p.repeats / s / 1e6);
        }

    if (!tsv)
        std::printf(
            "| pair loop | text | level | MB/s of input: median (lowest-highest) |\n"
            "|---|---|---|---|\n");
    for (const Path &p : paths) {
        const double lo = *std::min_element(p.mbs.begin(), p.mbs.end());
        const double hi = *std::max_element(p.mbs.begin(), p.mbs.end());
        std::printf(tsv ? "%s -> %s\t%s\t%s\t%.0f\t%.0f\t%.0f\n"
                        : "| %s -> %s | %s | %s | %.0f (%.0f-%.0f) |\n",
                    name_of(p.loop->from_enc), name_of(p.loop->to_enc), p.text_name.c_str(),
                    level_name(p.level), median(p.mbs), lo, hi);
    }
    return 0;
}
