// SPDX-License-Identifier: MIT
/*
 * The speed of every GB18030 / GB18030-2022 <-> Unicode module against the C
 * library's iconv for the same pair, on real text, in whole-buffer and 64 KiB
 * calls; the two editions against each other on the same pair and text; the
 * GBK and GB2312 pairs where their modules are there; each CPU level where
 * the engine can pin one; short strings through libicv against the module's
 * own one-shot call; and bad input against valid text.  Every figure comes
 * from paths run in turn within each round (paired), medians over the rounds
 * with the lowest and highest round beside them, printed as Markdown tables.
 *
 *   icv_speed_targets --corpus=DIR [--rounds=N] [--quick] [--verify_only]
 *                     [--sections=modules,gbk,levels,strings,bad,composed]
 *
 * DIR holds what scripts/make-bench-corpus.sh builds; without it a generated
 * text stands in.  --quick measures a 256 KiB piece of each text in three
 * short rounds, as a smoke test of the program; --verify_only times nothing
 * and only checks that every path gives the C library's output (ctest runs
 * it).  Every output is compared before anything is timed.
 *
 * The section composed (every ordered pair of the registry against its two
 * halves through UTF-32LE, 5 rounds unless --rounds says otherwise) takes
 * a few minutes on the corpus, so it runs only when --sections names it;
 * --verify_only checks its outputs unless --sections leaves it out.
 */
#include <gnu/libc-version.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/converters.h"
#include "bench/level_pins.h"
#include "bench/paired_rounds.h"
#include "bench/registry_pairs.h"
#include "icv/icv.h"
#include "icv/icv_module.h"

#if ICV_BENCH_HAVE_ENCODING_RS
// Returns the number of bytes written, or (size_t)-1 on failure, which encoding_rs_for turns into
// the -1 that the checks here read as an error. Both wrappers are declared, and called, only where
// the build has the library.
extern "C" size_t encoding_rs_gb18030_to_utf8(const unsigned char *in, size_t in_len,
                                              unsigned char *out, size_t out_len);
extern "C" size_t encoding_rs_utf8_to_gb18030(const unsigned char *in, size_t in_len,
                                              unsigned char *out, size_t out_len);
#endif

namespace {

using namespace bench;

// The order matters: section_modules reads index 0 as the 2000 edition and index 1 as the 2022 one
// when it builds its ratio of new to old and when it picks the text for the 2022 rows.
const char *const kEditions[] = {"GB18030", "GB18030-2022"};
// Each form is used as a target and as a source. UTF-8 is also looked for by name, in
// module_target and in section_levels, so its spelling here has to match theirs.
const char *const kUnicodeForms[] = {"UCS-4BE",  "UTF-8",  "UTF-16",   "UTF-16BE",
                                     "UTF-16LE", "UTF-32", "UTF-32BE", "UTF-32LE"};
// Input bytes per call in the windowed runs. Where a run takes a window, 0 stands for the whole
// buffer in one call, which is why the loops below go over 0 and kWindow.
constexpr size_t kWindow = 65536;

// What the command line sets. main completes it before any section starts; the sections read it
// and leave it alone, taking a copy of timing where they need other rounds.
struct Options {
    std::string corpus;
    std::string module_dir = ICV_MODULE_DIR;
    Timing timing;
    bool quick = false;
    bool verify_only = false;
    bool rounds_given = false;  // --rounds given: it holds for every section
    // The sections of a run without --sections. Giving that option replaces the whole set instead
    // of adding to it.
    std::set<std::string> sections = {"modules", "gbk", "levels", "strings", "bad"};
};
// Sections too long for the default run: timed only when named, checked by
// --verify_only all the same.
const char *const kNamedOnly[] = {"composed"};
// One global copy, so that the sections need only the texts as parameters.
Options opt;

bool wanted(const char *section) { return opt.sections.count(section) != 0; }

// ---- texts -----------------------------------------------------------------

// Byte length of the character at p in GB18030, GBK or GB2312 (well-formed).
size_t char_len(const unsigned char *p) {
    // A byte below 0x80 is a character by itself. For any other byte the second one decides: 0x81
    // 0x30 starts a four-byte character, as 0x30 to 0x39 are not second bytes of a two-byte one,
    // while 0xB0 0xA1 is a two-byte character. GBK and GB2312 text therefore comes out as 1 or 2.
    if (p[0] < 0x80) return 1;
    return p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
}

// The longest prefix of s of at most n bytes that ends at a character boundary.
std::string cut(const std::string &s, size_t n) {
    // char_len looks at p[1] even when p is on the last byte of s. That reads the terminating zero
    // of the string, gives length 2, and the bound in the loop then leaves the broken character
    // out.
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t i = 0;
    while (i < s.size() && i + char_len(p + i) <= std::min(n, s.size())) i += char_len(p + i);
    // With n = 5 and two ASCII bytes followed by two two-byte characters, i goes 1, 2, 4 and
    // stops, since 4 + 2 exceeds 5; the result has 4 bytes. An n at or above the size of
    // well-formed text gives all of it.
    return s.substr(0, i);
}

/* One text in the code sets of the Chinese side, each file of the corpus
 * holding only characters every converter maps alike (make-bench-corpus.sh);
 * the Unicode forms are made from them by the C library when first asked. */
struct Text {
    std::string name;
    // Keyed by the code set's name as the modules spell it. levels_of_pair also asks this map
    // whether a name is on the Chinese side at all.
    std::map<std::string, std::string> chinese;  // GB18030, GB18030-2022, GBK, GB2312
    // The key is (form, code set), because the same form made from the GBK file and from the
    // GB18030 file is different text. Entries stay once made, so a later section reuses the
    // conversion.
    std::map<std::pair<std::string, std::string>, std::string> unicode;

    // Stops the program for a missing or empty text, so callers never convert or time nothing. The
    // reference stays good while in_form adds entries, since it points into the other map and map
    // nodes do not move.
    const std::string &in(const std::string &codeset) const {
        auto it = chinese.find(codeset);
        if (it == chinese.end() || it->second.empty()) die(name + " has no " + codeset + " text");
        return it->second;
    }
    /* The text of codeset's file in Unicode form `form`. */
    const std::string &in_form(const std::string &form, const std::string &codeset) {
        auto key = std::make_pair(form, codeset);
        auto it = unicode.find(key);
        if (it == unicode.end())
            it = unicode.emplace(key, libc_convert(form, codeset, in(codeset))).first;
        return it->second;
    }
    // False for the generated text, which has the same bytes under all four names; section_modules
    // then skips the second measurement of the 2022 module.
    bool editions_differ() const { return in("GB18030") != in("GB18030-2022"); }
};

// A file that cannot be opened gives an empty string, the same as an empty file. corpus_text
// relies on this and treats both as missing.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// All four files have to be there: the first one missing or empty gives nullopt, and main then
// ends with status 1 instead of measuring a partial corpus.
std::optional<Text> corpus_text(const std::string &name) {
    Text t{name, {}, {}};
    const std::pair<const char *, const char *> files[] = {{"GB18030", "gb18030"},
                                                           {"GB18030-2022", "gb18030-2022"},
                                                           {"GBK", "gbk"},
                                                           {"GB2312", "gb2312"}};
    for (const auto &[codeset, suffix] : files) {
        std::string s = read_file(opt.corpus + "/" + name + "." + suffix);
        if (s.empty()) {
            std::fprintf(stderr,
                         "icv_speed_targets: no %s/%s.%s (run scripts/make-bench-corpus.sh)\n",
                         opt.corpus.c_str(), name.c_str(), suffix);
            return std::nullopt;
        }
        // Each file is cut by itself, at a character boundary at or below 262144 bytes, so the
        // quick pieces of the four code sets need not end at the same character.
        t.chinese[codeset] = opt.quick ? cut(s, 256 << 10) : std::move(s);
    }
    return t;
}

// Words of ASCII between runs of GB2312 characters that every converter maps
// alike (rows 0xB0-0xD6, all assigned): the same bytes in all four code sets.
Text generated_text(size_t bytes) {
    static const char *const words[] = {"the ", "option ", "--help ", "file, ", "42 ", "\n"};
    std::string s;
    // The generator starts from a fixed value, so a given size gives the same text on each run and
    // figures from separate runs are about the same input.
    uint32_t x = 12345;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        // A run has 2 + (0 to 23) characters, that is 2 to 25 of them or 4 to 50 bytes, before a
        // word of ASCII breaks it. The mix keeps converters moving between their one-byte and
        // two-byte cases.
        for (uint32_t n = 2 + (x >> 20) % 24; n != 0; --n) {
            x = x * 1103515245u + 12345u;
            // 0xB0 + (0 to 0x26) stays within 0xB0 to 0xD6, and the next byte, 0xA1 + (0 to 0x5D),
            // within 0xA1 to 0xFE. That second byte is never 0x30 to 0x39, so char_len takes each
            // pair as a two-byte character.
            s += (char)(0xB0 + (x >> 16) % 0x27);
            s += (char)(0xA1 + (x >> 8) % 0x5E);
        }
        s += words[(x >> 12) % 6];
    }
    // The loop stops after the run and word that pass the size, so the text is too long by up to
    // that much; cut brings it back without splitting a character.
    s = cut(s, bytes);
    return {"generated", {{"GB18030", s}, {"GB18030-2022", s}, {"GBK", s}, {"GB2312", s}}, {}};
}

// ---- the record of targets -----------------------------------------------

struct TargetRow {
    // One line of the closing table. The first three are ready-made text for the Markdown cells,
    // so each section formats its own figures and main only prints them.
    std::string what, target, measured;
    bool met;
};
// Sections append in the order they run and main prints the rows at the very end. Nothing is added
// under --verify_only, where the sections return or skip ahead before they get to this.
std::vector<TargetRow> summary;

std::string mark(bool met) { return met ? "met" : "MISSED"; }

std::string arrow(const std::string &from, const std::string &to) { return from + " → " + to; }

// ---- checked conversions -------------------------------------------------

// One output buffer, grown to 4 bytes per input byte of the largest input.
std::vector<char> out_buf;
// The pointer is good until a later call has to grow the buffer, which may move it. Timed code
// therefore takes the pointer and out_buf.size() after the last such call. Four bytes for each
// input byte covers ASCII going to a four-byte form: 262144 bytes of input ask for 1048640 with
// the 64 spare ones.
char *out_for(const std::string &in) {
    const size_t need = 4 * in.size() + 64;
    if (out_buf.size() < need) out_buf.resize(need);
    return out_buf.data();
}

// Totals over all check_module runs, printed by main at the end: allocations seen while a
// conversion ran, and the number of calls those conversions were split into.
uint64_t module_allocs = 0, module_calls = 0;

/* Stops the program unless the module converts `in` as the C library does,
 * in one call and in 64 KiB and 4 KiB calls. */
void check_module(const Module &m, const std::string &to, const std::string &in,
                  const std::string &want) {
    // One conversion object goes through the three window sizes in turn, so this also checks that
    // it can be run again after a finished text.
    ModuleConversion c(m);
    for (size_t window : {(size_t)0, kWindow, (size_t)4096}) {
        char *out = out_for(in);
        // Read after out_for, so that growth of the shared buffer is not counted as an allocation
        // of the module. The strings for the comparison are also made outside the counted stretch.
        const uint64_t before = bench_alloc_count();
        const long n = c.run(in, window, out, out_buf.size());
        module_allocs += bench_alloc_count() - before;
        // Worked out from the sizes and not counted: one for each full window plus 2. 262144 bytes
        // in 64 KiB windows add 4 + 2 = 6, and a whole-buffer run adds 2.
        module_calls += window == 0 ? 2 : in.size() / window + 2;
        if (n < 0) die(m.file + " fails on the text");
        // Only the first n bytes are compared, as the rest of the buffer may hold output of an
        // earlier run. The target's name goes along because same_text judges equality by the code
        // set.
        if (!same_text(to, std::string(out_buf.data(), (size_t)n), want))
            die(m.file + " and the C library differ on the text" +
                (window ? " in calls of " + std::to_string(window) + " bytes" : ""));
    }
}

// ---- modules against the C library ----------------------------------------

struct Shapes {
    // Element i of each vector comes from round i, so two Shapes from the same paired run can be
    // divided round by round. Empty vectors mean that nothing was timed.
    std::vector<double> whole, windowed;  // MB/s of input per round
};

struct Group {
    std::vector<Shapes> modules;  // in the order given
    Shapes libc;
};

/* The modules (all of one pair, from -> to, up to the edition) and the C
 * library on in, whole and in 64 KiB calls, all in one paired run. */
Group against_libc(const std::vector<const Module *> &mods, const std::string &from,
                   const std::string &to, const std::string &in) {
    // The C library's output is made once and each module is checked against it before any clock
    // starts. This part also runs under --verify_only.
    const std::string want = libc_convert(to, from, in);
    for (const Module *m : mods) check_module(*m, to, in, want);
    Group g;
    // Sized before the early return, so a caller may index modules under --verify_only too; the
    // vectors inside are just empty then.
    g.modules.resize(mods.size());
    if (opt.verify_only) return g;
    LibcConversion libc(to, from);
    // Held by pointer, so each conversion keeps its address while the vector grows; the timed
    // lambdas hold those raw addresses.
    std::vector<std::unique_ptr<ModuleConversion>> conv;
    for (const Module *m : mods) conv.push_back(std::make_unique<ModuleConversion>(*m));
    // Taken after the checks, which may have grown the buffer. All paths write to this same
    // memory, so none gains or loses from where its output lies.
    char *out = out_for(in);
    const size_t cap = out_buf.size();
    const double n = (double)in.size();
    std::vector<Path> paths;
    // The order of the paths fixes the indexes used below. With two modules, 0 and 1 are the
    // modules on the whole buffer, 2 is the C library, 3 and 4 are the modules in 64 KiB calls and
    // 5 is the C library again.
    for (size_t w : {(size_t)0, kWindow}) {
        for (size_t k = 0; k < mods.size(); ++k) {
            // A plain pointer for the lambda to copy. The lambda outlives this turn of the loop,
            // so it must not refer to k or to the loop's own variables.
            ModuleConversion *c = conv[k].get();
            paths.push_back({mods[k]->file, n, [=, &in] { return c->run(in, w, out, cap); }});
        }
        paths.push_back({"C iconv", n, [=, &in, &libc] { return libc.run(in, w, out, cap); }});
    }
    const auto f = run_paired(paths, opt.timing);
    // Paths per window size. Adding it to an index gives the same converter in 64 KiB calls: with
    // two modules per is 3, so module 1 is at f[1] and f[4].
    const size_t per = mods.size() + 1;
    for (size_t k = 0; k < mods.size(); ++k) g.modules[k] = {f[k], f[per + k]};
    g.libc = {f[mods.size()], f[per + mods.size()]};
    return g;
}

// The least ratio to the C library each module must reach (issue targets):
// 2, and 1.5 from the fixed-width forms, whose reading the C library does
// fast; 3 from UTF-8 into either edition.
double module_target(const std::string &from, const std::string &to) {
    // Tested first because it is the strictest case. UTF-8 to GB18030-2022 gives 3 by the prefix
    // match, UTF-32BE to GB18030 gives 1.5, and GB18030 to UTF-32BE gives 2, since only the source
    // form lowers the target.
    if (from == "UTF-8" && to.rfind("GB18030", 0) == 0) return 3;
    if (from == "UCS-4BE" || from.rfind("UTF-32", 0) == 0) return 1.5;
    return 2;
}

// A row whose mod is empty stands for a module file that was not found. It is kept, so the table
// shows the gap and the count of targets can take it into account.
struct ModuleRow {
    std::string pair;
    Shapes mod, libc;
    double target;  // 0: none
};

void print_module_rows(const std::vector<ModuleRow> &rows, bool with_target) {
    std::printf(
        "| module | whole buffer MB/s | × glibc | 64 KiB calls MB/s | × glibc | "
        "glibc MB/s, whole / 64 KiB |%s\n|---|---:|---:|---:|---:|---:|%s\n",
        with_target ? " target | |" : "", with_target ? "---:|---|" : "");
    for (const ModuleRow &r : rows) {
        // An absent module has no rounds to take ratios or a median of, so its row is printed and
        // left before any arithmetic.
        if (r.mod.whole.empty()) {
            std::printf("| %s | module file absent | | | | |%s\n", r.pair.c_str(),
                        with_target ? " | |" : "");
            continue;
        }
        // The ratio is taken within each round and the median afterwards. Whatever slowed the
        // machine during one round touches both sides of that round's ratio, which a ratio of two
        // medians would not ensure.
        const auto rw = ratios(r.mod.whole, r.libc.whole);
        const auto rn = ratios(r.mod.windowed, r.libc.windowed);
        std::printf(
            "| %s | %s | %s | %s | %s | %s / %s |", r.pair.c_str(), spread(r.mod.whole, 0).c_str(),
            spread(rw, 2).c_str(), spread(r.mod.windowed, 0).c_str(), spread(rn, 2).c_str(),
            fixed(median(r.libc.whole), 0).c_str(), fixed(median(r.libc.windowed), 0).c_str());
        // Both shapes have to reach the target: with a target of 2, medians of 2.3 whole and 1.9
        // in 64 KiB calls are marked as missed.
        if (with_target)
            std::printf(" ≥ %s | %s |", fixed(r.target, 1).c_str(),
                        mark(median(rw) >= r.target && median(rn) >= r.target).c_str());
        std::printf("\n");
    }
}

// For each direction and form, runs both editions in one paired group, then prints the table
// against the C library and the table of one edition against the other. Under --verify_only only
// the checks inside against_libc happen.
void section_modules(Text &t) {
    std::vector<ModuleRow> rows;
    struct EditionRow {
        std::string pair;
        std::vector<double> whole, windowed;
    };
    std::vector<EditionRow> editions;
    for (bool to_unicode : {true, false})
        for (const char *form : kUnicodeForms) {
            // Points into found, so it is filled only after both lookups have been appended;
            // appending to found could move its elements.
            std::vector<const Module *> mods;
            std::vector<std::optional<Module>> found;
            for (const char *ed : kEditions)
                found.push_back(to_unicode ? find_module(opt.module_dir, ed, form)
                                           : find_module(opt.module_dir, form, ed));
            // Both modules are compared with one C library conversion, the one named GB18030. That
            // holds for the 2022 module as well because the texts keep to characters that the
            // converters map alike.
            const std::string from = to_unicode ? "GB18030" : form;
            const std::string to = to_unicode ? form : "GB18030";
            const std::string &in = to_unicode ? t.in("GB18030") : t.in_form(form, "GB18030");
            for (auto &m : found)
                if (m) mods.push_back(&*m);
            // Runs with whatever modules were found. With neither present the C library is timed
            // alone and both rows come out as absent.
            const Group g = against_libc(mods, from, to, in);
            // The 2022 edition on its own text, where that text holds more.
            std::optional<Group> g22;
            if (t.editions_differ() && found[1]) {
                const std::string &in22 =
                    to_unicode ? t.in("GB18030-2022") : t.in_form(form, "GB18030-2022");
                g22 = against_libc({&*found[1]}, from, to, in22);
            }
            if (opt.verify_only) continue;
            // Steps through g.modules, which has entries for present modules only. If the 2000
            // edition is missing, the 2022 module is at index 0, so k advances only when found[e]
            // holds a module.
            size_t k = 0;
            for (size_t e = 0; e < 2; ++e) {
                const std::string f = to_unicode ? kEditions[e] : form;
                const std::string tt = to_unicode ? form : kEditions[e];
                ModuleRow r{arrow(f, tt), {}, g.libc, module_target(f, tt)};
                if (found[e]) r.mod = g.modules[k++];
                // The row of the 2022 edition switches to its own longer text, taking the C
                // library's figures from that same run too, so the ratio still compares like with
                // like.
                if (e == 1 && g22) r = {arrow(f, tt), g22->modules[0], g22->libc, r.target};
                rows.push_back(r);
            }
            // Uses g and not g22: the two editions can be divided round by round only where they
            // read the same text in the same rounds. With both present, index 1 is the 2022 module
            // and index 0 the 2000 one.
            if (found[0] && found[1])
                editions.push_back({arrow(to_unicode ? "GB18030-2022" : form,
                                          to_unicode ? std::string(form) : "GB18030-2022") +
                                        " against " +
                                        arrow(to_unicode ? "GB18030" : form,
                                              to_unicode ? std::string(form) : "GB18030"),
                                    ratios(g.modules[1].whole, g.modules[0].whole),
                                    ratios(g.modules[1].windowed, g.modules[0].windowed)});
        }
    if (opt.verify_only) return;

    std::printf(
        "\n### %s: every module against the C library\n\n"
        "%zu bytes of GB18030 text; a module from a Unicode form reads the text in that "
        "form, made from it by the C library.  MB/s of input; ratios per round, "
        "median (lowest-highest round).%s\n\n",
        t.name.c_str(), t.in("GB18030").size(),
        t.editions_differ() ? "  The 2022 edition's rows read the 2022 text." : "");
    print_module_rows(rows, true);
    size_t met = 0, present = 0;
    // Tracks the figure furthest from its own target, not the smallest ratio. A median of 2.4
    // against a target of 3 scores 0.8 and is reported ahead of 1.4 against 1.5, which scores
    // 0.93.
    double lowest = 1e9;
    std::string lowest_what;
    for (const ModuleRow &r : rows) {
        if (r.mod.whole.empty()) continue;
        ++present;
        const double w = median(ratios(r.mod.whole, r.libc.whole));
        const double n = median(ratios(r.mod.windowed, r.libc.windowed));
        if (w >= r.target && n >= r.target) ++met;
        for (auto [v, shape] : {std::pair{w, "whole"}, std::pair{n, "64 KiB"}})
            if (v / r.target < lowest) {
                lowest = v / r.target;
                lowest_what = fixed(v, 2) + " × glibc for " + r.pair + ", " + shape + " (target " +
                              fixed(r.target, 1) + ")";
            }
    }
    // An absent module counts as a miss here: the row is met only if each module present reaches
    // its target and none of the rows lacks its module.
    summary.push_back({"each of the " + std::to_string(present) +
                           " modules, whole buffer and 64 KiB calls, " + t.name,
                       "≥ 2 × glibc (≥ 1.5 × from UCS-4BE and UTF-32, ≥ 3 × UTF-8 → GB18030)",
                       std::to_string(met) + " of " + std::to_string(present) +
                           " met; furthest from its target: " + lowest_what,
                       met == present && present == rows.size()});
    // UTF-8 into each edition gets a line of its own as well. The 3 written here is the same
    // figure module_target returns for these pairs, so the two have to be changed together.
    for (const char *ed : kEditions)
        for (const ModuleRow &r : rows)
            if (r.pair == arrow("UTF-8", ed) && !r.mod.whole.empty()) {
                const auto rw = ratios(r.mod.whole, r.libc.whole);
                const auto rn = ratios(r.mod.windowed, r.libc.windowed);
                summary.push_back({r.pair + ", " + t.name, "≥ 3 × glibc",
                                   spread(rw, 2) + " whole, " + spread(rn, 2) + " 64 KiB",
                                   median(rw) >= 3 && median(rn) >= 3});
            }

    std::printf(
        "\n### %s: GB18030-2022 against GB18030 (2000), same pair, same text\n\n"
        "Both modules in the same paired rounds as above; their speed ratio per round.\n\n"
        "| pair | whole buffer | 64 KiB calls | target | |\n|---|---:|---:|---:|---|\n",
        t.name.c_str());
    double worst = 1e9;
    std::string worst_what;
    size_t emet = 0;
    for (const EditionRow &e : editions) {
        // A pair passes only if the 2022 module reaches 0.9 of the older one's speed in both
        // shapes; 0.95 whole and 0.88 in 64 KiB calls fails.
        const bool ok = median(e.whole) >= 0.9 && median(e.windowed) >= 0.9;
        emet += ok;
        std::printf("| %s | %s | %s | ≥ 0.9 | %s |\n", e.pair.c_str(), spread(e.whole, 2).c_str(),
                    spread(e.windowed, 2).c_str(), mark(ok).c_str());
        for (double v : {median(e.whole), median(e.windowed)})
            if (v < worst) worst = v, worst_what = e.pair;
    }
    // Without a single form that has both modules there is nothing to compare, and no line goes
    // into the closing table.
    if (!editions.empty())
        summary.push_back({"GB18030-2022 against GB18030 (2000), same pair, same text, " + t.name,
                           "≥ 0.9 ×",
                           std::to_string(emet) + " of " + std::to_string(editions.size()) +
                               " pairs met; lowest " + fixed(worst, 2) + " (" + worst_what + ")",
                           emet == editions.size()});
}

// ---- GBK and GB2312 ------------------------------------------------------

struct GbkPair {
    // The third name picks the corpus file. For UTF-8 to GBK it is GBK: the UTF-8 input is made
    // from the GBK file, so it holds nothing that GBK cannot.
    const char *from, *to, *text;  // text: the code set of the file the input comes from
};
// Shared by section_gbk and section_levels. The last pair has a Chinese code set at both ends, so
// its source text is read from the file directly.
const GbkPair kGbkPairs[] = {{"GBK", "UTF-8", "GBK"},
                             {"UTF-8", "GBK", "GBK"},
                             {"GB2312", "UTF-8", "GB2312"},
                             {"GBK", "GB18030-2022", "GBK"}};

void section_gbk(Text &t) {
    std::vector<ModuleRow> rows;
    std::vector<std::string> absent;
    for (const GbkPair &p : kGbkPairs) {
        const std::optional<Module> m = find_module(opt.module_dir, p.from, p.to);
        // Starts out empty with target 0, which is already the right row if the module turns out
        // to be absent.
        ModuleRow r{arrow(p.from, p.to), {}, {}, 0};
        if (!m) {
            absent.push_back(p.from + std::string("@") + p.to + ".so");
            if (!opt.verify_only) rows.push_back(r);
            continue;
        }
        // When the source is the file's own code set the file is the input; otherwise the input is
        // the file's text turned into the source form, as for UTF-8 to GBK.
        const std::string &in =
            std::string(p.from) == p.text ? t.in(p.text) : t.in_form(p.from, p.text);
        const Group g = against_libc({&*m}, p.from, p.to, in);
        r.mod = g.modules[0];
        r.libc = g.libc;
        if (!opt.verify_only) rows.push_back(r);
    }
    if (opt.verify_only) return;
    std::printf(
        "\n### %s: GBK and GB2312\n\n"
        "The text less what GBK (GB2312) cannot hold: %zu bytes of GBK, %zu of GB2312.\n\n",
        t.name.c_str(), t.in("GBK").size(), t.in("GB2312").size());
    // Printed without the target columns, since these rows carry target 0; they add nothing to the
    // closing table either.
    print_module_rows(rows, false);
    if (!absent.empty()) {
        std::printf("\nNot measured, no module file in %s:", opt.module_dir.c_str());
        for (const std::string &a : absent) std::printf(" %s", a.c_str());
        std::printf(".\n");
    }
}

// ---- levels ----------------------------------------------------------------

struct PeerRun {
    // A converter from outside the project, wrapped so that it reads like the other paths: it
    // returns the bytes written, or a negative number on failure. It takes no window, as it is run
    // on whole buffers only.
    std::string name;
    std::function<long(const std::string &in, char *out, size_t cap)> run;
};

// encoding_rs's converter for the pair, where the benchmark has one.
std::optional<PeerRun> encoding_rs_for(const std::string &from, const std::string &to) {
#if ICV_BENCH_HAVE_ENCODING_RS
    // Wraps one of the C functions in a lambda that adapts the argument types and turns the
    // (size_t)-1 failure value into -1.
    auto call = [](size_t (*f)(const unsigned char *, size_t, unsigned char *, size_t)) {
        return [f](const std::string &in, char *out, size_t cap) -> long {
            const size_t n = f(reinterpret_cast<const unsigned char *>(in.data()), in.size(),
                               reinterpret_cast<unsigned char *>(out), cap);
            return n == (size_t)-1 ? -1 : (long)n;
        };
    };
    // The prefix match gives both editions the same function. levels_of_pair compares its output
    // with the C library's before timing, so a text on which it differs stops the program.
    if (from.rfind("GB18030", 0) == 0 && to == "UTF-8")
        return PeerRun{"encoding_rs", call(encoding_rs_gb18030_to_utf8)};
    if (from == "UTF-8" && to.rfind("GB18030", 0) == 0)
        return PeerRun{"encoding_rs", call(encoding_rs_utf8_to_gb18030)};
#else
    (void)from;
    (void)to;
#endif
    return std::nullopt;
}

// Targets for GB18030 -> UTF-8 and UTF-8 -> GB18030 at one level: the least
// ratio to glibc and to encoding_rs (0: none).
std::pair<double, double> level_target(const std::string &from, const std::string &to,
                                       const std::string &level) {
    const bool decode = from.rfind("GB18030", 0) == 0 && to == "UTF-8";
    const bool encode = from == "UTF-8" && to.rfind("GB18030", 0) == 0;
    // Comes before the other tests so that it covers both directions: the scalar level has to
    // reach 1.2 times glibc and has no target against encoding_rs.
    if (level == "scalar" && (decode || encode)) return {1.2, 0};
    // Above scalar only GB18030 to UTF-8 has targets. UTF-8 to GB18030 and the remaining pairs get
    // {0, 0}, which the caller reads as no target.
    if (!decode) return {0, 0};
    if (level == "avx512") return {5, 3};
    // The remaining levels, such as avx2 and sse2, share one target.
    return {3, 1.5};
}

// The name pinned_levels gives the best level of this CPU.
std::string best_level_key();

/* The pair at each level the engine pins, beside the C library, the module
 * (at the best level) and encoding_rs where it has the pair; without pinned
 * levels, the module's row stands for the best level. */
void levels_of_pair(Text &t, const std::string &from, const std::string &to) {
    const std::vector<PinnedLevel> levels = pinned_levels(from, to);
    const std::optional<PeerRun> peer = encoding_rs_for(from, to);
    // True when exactly one side is UTF-8. Such a pair is worth a table without pinned levels,
    // since the module can still be set beside the C library; other pairs are then left out by the
    // next line.
    const bool utf8_pair = (from == "UTF-8") != (to == "UTF-8");
    if (levels.empty() && !utf8_pair) return;
    /* From a Chinese code set (to Unicode, or GBK to GB18030-2022), or to one. */
    const bool to_unicode = t.chinese.count(from) != 0;
    // The Chinese side names the file to read. For GBK to GB18030-2022 that is the source, GBK,
    // because from is looked up first.
    const std::string gb = to_unicode ? from : to;
    const std::string &in = to_unicode ? t.in(gb) : t.in_form(from, gb);
    const std::string want = libc_convert(to, from, in);
    // Each level is checked in one call and in 64 KiB calls, although only the whole buffer is
    // timed below. Checking the windowed shape covers characters that fall across two calls at
    // that level.
    for (const PinnedLevel &l : levels)
        for (size_t window : {(size_t)0, kWindow}) {
            char *out = out_for(in);
            const long n = l.run(in, window, out, out_buf.size());
            if (n < 0 || !same_text(to, std::string(out_buf.data(), (size_t)n), want))
                die(arrow(from, to) + " at level " + l.level + " differs from the C library");
        }
    if (peer) {
        char *out = out_for(in);
        const long n = peer->run(in, out, out_buf.size());
        // Compared byte for byte, without same_text: the pairs encoding_rs_for offers end in UTF-8
        // or GB18030, where the outputs are expected to be identical.
        if (n < 0 || std::string(out_buf.data(), (size_t)n) != want)
            die("encoding_rs and the C library differ on " + arrow(from, to));
    }
    if (opt.verify_only) return;
    const std::optional<Module> m = find_module(opt.module_dir, from, to);
    // The module is looked up only when timing, so a --verify_only run can check the levels
    // without it. A timed run stops here if the file is absent, as the module's row is part of the
    // table.
    if (!m) die("no module " + from + "@" + to + ".so");
    ModuleConversion mod(*m);
    LibcConversion libc(to, from);
    // Fetched again after the checks and used by all paths, which keep the pointer through the
    // timed rounds; nothing may call out_for until run_paired returns.
    char *out = out_for(in);
    const size_t cap = out_buf.size();
    const double n = (double)in.size();
    // Index 0 has to stay the C library, since the ratios below divide by f[0].
    std::vector<Path> paths = {
        {"glibc", n, [&] { return libc.run(in, 0, out, cap); }},
        {"module (" + best_level_key() + ", the best level)", n,
         [&] { return mod.run(in, 0, out, cap); }},
    };
    const size_t peer_at = paths.size();
    if (peer) paths.push_back({peer->name, n, [&] { return peer->run(in, out, cap); }});
    const size_t first_level = paths.size();
    for (const PinnedLevel &l : levels)
        paths.push_back({l.level, n, [&] { return l.run(in, 0, out, cap); }});
    const auto f = run_paired(paths, opt.timing);

    std::printf(
        "\n#### %s, %s\n\n| level | MB/s of input | × glibc | %starget | |\n"
        "|---|---:|---:|%s---|---|\n",
        arrow(from, to).c_str(), t.name.c_str(), peer ? "× encoding_rs | " : "",
        peer ? "---:|" : "");
    for (size_t k = 0; k < paths.size(); ++k) {
        const std::string peer_cell =
            !peer ? ""
                  : (k == 0 || k == peer_at ? "" : spread(ratios(f[k], f[peer_at]), 2)) + " | ";
        if (k == 0 || k == peer_at) {
            std::printf("| %s | %s | %s | %s | |\n", paths[k].name.c_str(), spread(f[k], 0).c_str(),
                        k == 0 ? "" : spread(ratios(f[k], f[0]), 2).c_str(), peer_cell.c_str());
            continue;
        }
        // The targets apply to the pinned levels, or to the module's row
        // when no level can be pinned.
        const bool pinned = k >= first_level;
        const std::string level = pinned ? paths[k].name : best_level_key();
        // Speed over the C library's speed, round by round, so above 1 is faster than glibc.
        const auto rl = ratios(f[k], f[0]);
        std::string tg, met;
        const auto [lt, pt] = level_target(from, to, level);
        if (lt > 0 && (pinned || levels.empty())) {
            // The second target counts only where it exists and encoding_rs was run; otherwise
            // reaching the glibc ratio is enough. At avx512 for GB18030 to UTF-8 a median of 5.2
            // times glibc with 2.8 times encoding_rs misses, because 3 is asked of the latter.
            const bool ok =
                median(rl) >= lt && (pt == 0 || !peer || median(ratios(f[k], f[peer_at])) >= pt);
            tg = "≥ " + fixed(lt, 1) + " × glibc" +
                 (pt > 0 && peer ? ", ≥ " + fixed(pt, 1) + " × encoding_rs" : "");
            met = mark(ok);
            summary.push_back(
                {arrow(from, to) + " at the " + level + " level" +
                     (pinned ? "" : " (the module's)") + ", " + t.name,
                 tg,
                 spread(rl, 2) + " × glibc" +
                     (peer ? ", " + spread(ratios(f[k], f[peer_at]), 2) + " × encoding_rs" : ""),
                 ok});
        }
        std::printf("| %s | %s | %s | %s%s | %s |\n", paths[k].name.c_str(),
                    spread(f[k], 0).c_str(), spread(rl, 2).c_str(), peer_cell.c_str(), tg.c_str(),
                    met.c_str());
    }
}

void section_levels(std::vector<Text> &texts) {
    // Decides only which introduction is printed. It asks about all editions and forms in both
    // directions, and one pinned level anywhere is enough.
    bool any = false;
    for (const char *ed : kEditions)
        for (const char *form : kUnicodeForms)
            any = any || !pinned_levels(ed, form).empty() || !pinned_levels(form, ed).empty();
    if (!opt.verify_only) {
        std::printf("\n### Levels\n\n");
        if (any)
            std::printf(
                "Each level the CPU runs, pinned through the engine linked into the "
                "benchmark, whole buffer, paired with the C library, the module (which "
                "runs the best level) and encoding_rs where it has the pair.\n");
        else
            std::printf(
                "No level pinned: %s.  GB18030 <-> UTF-8 at the module's level, against "
                "the C library and encoding_rs.\n",
                pinned_levels_note().c_str());
    }
    // GB18030 <-> UTF-8 on every text; the other pairs on the first.
    for (size_t i = 0; i < texts.size(); ++i)
        for (const char *ed : kEditions)
            for (const char *form : kUnicodeForms) {
                // Keeps the run short: the first text goes through all the forms, later ones
                // through UTF-8 alone.
                if (i > 0 && std::string(form) != "UTF-8") continue;
                levels_of_pair(texts[i], ed, form);
                levels_of_pair(texts[i], form, ed);
            }
    // The common GBK and GB2312 pairs on every text.
    for (Text &t : texts)
        for (const GbkPair &p : kGbkPairs) levels_of_pair(t, p.from, p.to);
}

// ---- short strings through libicv ------------------------------------------

// Strings of at most n bytes cut at character boundaries of text.
std::vector<std::string> short_strings(const std::string &text, size_t n, size_t count) {
    std::vector<std::string> out;
    // Moves on by the length of the piece just cut, not by n, so each piece starts at a character
    // boundary. With n = 16 and a two-byte character at offset 15, the piece has 15 bytes and the
    // next one starts at 15.
    size_t i = 0;
    // Stops short of the end of the text, so substr gives n full bytes each time; a short text can
    // yield fewer than count pieces. n must be at least 4, the longest character, or a cut could
    // be empty and i would not advance.
    while (out.size() < count && i + n + 4 < text.size()) {
        std::string s = cut(text.substr(i, n), n);
        i += s.size();
        out.push_back(std::move(s));
    }
    return out;
}

void section_strings(Text &t) {
    // EBUSY is let pass and the section goes on; any other failure to set the directory stops the
    // program.
    if (icv_set_module_dir(opt.module_dir.c_str()) != 0 && errno != EBUSY)
        die("icv_set_module_dir " + opt.module_dir);
    const std::pair<const char *, const char *> pairs[] = {
        {"GB18030", "UCS-4BE"}, {"GB18030", "UTF-8"}, {"GB18030-2022", "UTF-8"}};
    if (!opt.verify_only)
        std::printf(
            "\n### Short strings: libicv against the module's own one-shot call\n\n"
            "Consecutive pieces of %s of at most 16 and 256 bytes, cut at character "
            "boundaries, one after another.  `icv_convert_string` with the module file "
            "already opened once (the benchmark holds it loaded throughout, as a program "
            "that has converted before does), the module's `_icv_iconvstr` called "
            "directly, and the C library's `iconv_open`, `iconv`, flush, `iconv_close`.  "
            "ns per string, median (lowest-highest round).\n\n"
            "| pair | bytes | `_icv_iconvstr` | `icv_convert_string` | × module | glibc | "
            "target | |\n"
            "|---|---:|---:|---:|---:|---:|---:|---|\n",
            t.name.c_str());
    for (const auto &pair : pairs) {
        /* Named copies: the lambdas below capture them (a structured
         * binding cannot be captured before C++20's rules reached every
         * compiler). */
        const char *const from = pair.first;
        const char *const to = pair.second;
        const std::optional<Module> m = find_module(opt.module_dir, from, to);
        if (!m) die(std::string("no module ") + from + "@" + to + ".so");
        for (size_t n : {16, 256}) {
            // The strings are cut from the text of the pair's own source code set, so the
            // GB18030-2022 pair reads the 2022 file.
            const std::vector<std::string> strings =
                short_strings(t.in(from), n, opt.quick ? 128 : 512);
            // Room for 4 output bytes per input byte plus 64, as in out_for: 128 bytes for n = 16
            // and 1088 for n = 256. The three timed calls share it.
            std::vector<char> out(4 * n + 64);
            // Every path gives the C library's output.
            for (const std::string &s : strings) {
                const std::string want = libc_convert(to, from, s);
                // Both are changed by the call: il becomes the input left and ol the room left.
                // The output length is therefore out.size() - ol, so 128 bytes of room with 64
                // left means 64 were written.
                size_t il = s.size(), ol = out.size();
                if (m->iconvstr(s.data(), &il, out.data(), &ol, 0) == (size_t)-1 ||
                    !same_text(to, std::string(out.data(), out.size() - ol), want))
                    die(m->file + ": _icv_iconvstr differs from the C library");
                // Set again because the module's call has used both up; without this the libicv
                // call would start with no input.
                il = s.size(), ol = out.size();
                if (icv_convert_string(to, from, s.data(), &il, out.data(), &ol, 0) < 0 ||
                    !same_text(to, std::string(out.data(), out.size() - ol), want))
                    die(std::string("icv_convert_string ") + arrow(from, to) +
                        " differs from the C library: " + icv_last_error());
            }
            if (opt.verify_only) continue;
            // Each path has its own counter, so all three walk the same strings in the same order
            // however often each is called. A shared counter would deal different strings to
            // different paths.
            size_t a = 0, b = 0, c = 0;
            auto pick = [&](size_t &i) -> const std::string & {
                return strings[i++ % strings.size()];
            };
            const auto module_call = [&] {
                const std::string &s = pick(a);
                size_t il = s.size(), ol = out.size();
                (void)m->iconvstr(s.data(), &il, out.data(), &ol, 0);
            };
            const auto icv_call = [&] {
                const std::string &s = pick(b);
                size_t il = s.size(), ol = out.size();
                (void)icv_convert_string(to, from, s.data(), &il, out.data(), &ol, 0);
            };
            LibcConversion probe(to, from);  // the C library's tables loaded once
            // The whole sequence a program needs for one string: open, convert, flush, close. The
            // flush writes what a stateful converter may still hold, and reuses op and ol to
            // append after the text.
            const auto libc_call = [&] {
                const std::string &s = pick(c);
                iconv_t cd = iconv_open(libc_name(to).c_str(), libc_name(from).c_str());
                // iconv takes a non-const pointer to its input position although it does not write
                // to the input, hence the cast.
                char *ip = const_cast<char *>(s.data()), *op = out.data();
                size_t il = s.size(), ol = out.size();
                (void)iconv(cd, &ip, &il, &op, &ol);
                (void)iconv(cd, nullptr, nullptr, &op, &ol);
                iconv_close(cd);
            };
            // The order fixes the indexes: ns[0] is the module, ns[1] libicv and ns[2] the C
            // library.
            const auto ns = per_call_ns({module_call, icv_call, libc_call}, opt.timing);
            // These are times, not speeds, so here a larger ratio is worse: 130 ns against 100 ns
            // gives 1.3, which is just still met.
            const auto r = ratios(ns[1], ns[0]);
            const bool ok = median(r) <= 1.3;
            std::printf("| %s | %zu | %s | %s | %s | %s | ≤ 1.3 × module | %s |\n",
                        arrow(from, to).c_str(), n, spread(ns[0], 0).c_str(),
                        spread(ns[1], 0).c_str(), spread(r, 2).c_str(), spread(ns[2], 0).c_str(),
                        mark(ok).c_str());
            summary.push_back(
                {"`icv_convert_string`, " + std::to_string(n) + " B, " + arrow(from, to),
                 "≤ 1.3 × the module's `_icv_iconvstr`",
                 spread(ns[1], 0) + " ns, " + spread(r, 2) + " ×", ok});
        }
    }
    if (opt.verify_only) return;
    // Opening and closing alone.
    const std::optional<Module> m = find_module(opt.module_dir, "GB18030", "UTF-8");
    // m holds a module at this point, because the loop above has already stopped the program if
    // GB18030 to UTF-8 was missing. No text is converted, so the figures are the fixed cost of a
    // conversion alone.
    const auto ns = per_call_ns(
        {[&] { m->close(m->open()); }, [] { icv_close(icv_open("UTF-8", "GB18030", 0)); },
         [] { iconv_close(iconv_open("UTF-8", "GB18030")); }},
        opt.timing);
    std::printf(
        "\n| open + close, GB18030 → UTF-8 | ns |\n|---|---:|\n"
        "| module `_icv_open` + `_icv_close` | %s |\n| `icv_open` + `icv_close` | %s |\n"
        "| glibc `iconv_open` + `iconv_close` | %s |\n",
        spread(ns[0], 0).c_str(), spread(ns[1], 0).c_str(), spread(ns[2], 0).c_str());
}

// ---- bad input ---------------------------------------------------------------

void section_bad(Text &t) {
    // 262144 bytes in a quick run, 1048576 otherwise. A text shorter than this is repeated until
    // it is long enough and then cut at a character boundary.
    const size_t window = opt.quick ? 256 << 10 : 1 << 20;
    std::string valid;
    while (valid.size() < window) valid += t.in("GB18030");
    valid = cut(valid, window);
    // 0x80 does not start a character in GB18030, so the converter meets an error at each byte and
    // has no valid run in which to recover speed.
    const std::string bad(window, '\x80');
    // 24 output bytes for each input byte, where out_for gives 4, because one bad byte can become
    // several characters under the hex policy. For a window of 1 MiB that is 25165888 bytes.
    std::vector<char> out(24 * window + 64);
    if (!opt.verify_only)
        std::printf(
            "\n### Bad input against valid text\n\n"
            "%zu bytes of 0x80 in one call under each policy, against as much of %s; "
            "speed ratio bad / valid, per input byte (hex: per output byte), so that "
            "0.5 is twice valid text's time.  MB/s of input.\n\n"
            "| module | valid MB/s | discard MB/s | × valid | replace MB/s | × valid | "
            "hex MB/s | × valid per output byte |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|\n",
            window, t.name.c_str());
    size_t met = 0, total = 0;
    double lowest = 1e9;
    std::string lowest_what;
    for (const char *ed : kEditions)
        for (const char *form : kUnicodeForms) {
            const std::optional<Module> m = find_module(opt.module_dir, ed, form);
            if (!m) continue;
            // Four conversions of the same module that differ in their flags alone, so the ratios
            // below show the cost of the policy and not of another converter.
            ModuleConversion plain(*m), discard(*m, FLAG_ILLEGAL_DISCARD),
                replace(*m, FLAG_ILLEGAL_REPLACE), hex(*m, FLAG_ILLEGAL_HEX);
            // These two lengths are kept because the hex ratio is scaled by them further down.
            const long valid_out = plain.run(valid, 0, out.data(), out.size());
            const long hex_out = hex.run(bad, 0, out.data(), out.size());
            // Discard writes nothing but, into UTF-16 and UTF-32, perhaps a byte-order mark.
            if (valid_out < 0 || hex_out < 0 || discard.run(bad, 0, out.data(), out.size()) > 4 ||
                replace.run(bad, 0, out.data(), out.size()) <= 0)
                die(m->file + " fails on bad input");
            if (opt.verify_only) continue;
            const double n = (double)window;
            const std::vector<Path> paths = {
                {"valid", n, [&] { return plain.run(valid, 0, out.data(), out.size()); }},
                {"discard", n, [&] { return discard.run(bad, 0, out.data(), out.size()); }},
                {"replace", n, [&] { return replace.run(bad, 0, out.data(), out.size()); }},
                {"hex", n, [&] { return hex.run(bad, 0, out.data(), out.size()); }},
            };
            Timing timing = opt.timing;
            // Half the rounds, but at least 3: 9 rounds become 4, and the 3 of a quick run stay 3.
            // timing is a copy, so the other sections keep their own count.
            timing.rounds = std::max(3, timing.rounds / 2);
            const auto f = run_paired(paths, timing);
            // Hex writes far more than it reads, so its speed is judged per output byte. If it
            // writes 8 bytes per input byte where valid text writes 1.5, the factor is 5.33, and a
            // raw speed ratio of 0.1 becomes 0.53, which passes.
            const double per_out = ((double)hex_out / n) / ((double)valid_out / n);
            auto hex_ratio = ratios(f[3], f[0]);
            for (double &v : hex_ratio) v *= per_out;
            const auto rd = ratios(f[1], f[0]), rr = ratios(f[2], f[0]);
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", arrow(ed, form).c_str(),
                        spread(f[0], 0).c_str(), spread(f[1], 0).c_str(), spread(rd, 2).c_str(),
                        spread(f[2], 0).c_str(), spread(rr, 2).c_str(), spread(f[3], 0).c_str(),
                        spread(hex_ratio, 2).c_str());
            using Policy = std::pair<const std::vector<double> *, const char *>;
            for (auto [r, policy] :
                 {Policy{&rd, "discard"}, Policy{&rr, "replace"}, Policy{&hex_ratio, "hex"}}) {
                // Counts judgements, not modules: each module found adds three, one for each
                // policy.
                ++total;
                met += median(*r) >= 0.5;
                if (median(*r) < lowest)
                    lowest = median(*r), lowest_what = arrow(ed, form) + " under " + policy;
            }
        }
    // With no GB18030 source module present total is 0, lowest was never set, and no line is
    // added.
    if (!opt.verify_only && total != 0)
        summary.push_back({"0x80 under discard / replace / hex, every GB18030 source module",
                           "≤ 2 × the time of valid text (ratio ≥ 0.5)",
                           std::to_string(met) + " of " + std::to_string(total) + " met; lowest " +
                               fixed(lowest, 2) + " (" + lowest_what + ")",
                           met == total});
}

// ---- every pair against its halves ------------------------------------------

/* The code set both halves go through: the UCS-4 values that a pair without
 * a loop of its own maps through, in the byte order of the machines the
 * project runs on (x86-64, AArch64), so that a half's reader or writer at
 * that end is little more than a load or a store a character. */
const char *const kHalfway = "UTF-32LE";

/* The corpus file a pair's text comes from: the text less what either code
 * set cannot hold (GB2312 within GBK within the 2000 edition within the 2022
 * edition, which holds what every Unicode form does). */
std::string file_for_pair(const std::string &from, const std::string &to) {
    // Goes from the narrowest set outwards and takes the first that either side names. GBK to
    // GB2312 reads the GB2312 file, UTF-8 to GBK the GBK file, and UTF-8 to UTF-16 falls through
    // to the 2022 edition.
    for (const char *codeset : {"GB2312", "GBK", "GB18030"})
        if (from == codeset || to == codeset) return codeset;
    return "GB18030-2022";
}

// The figures of one ordered pair. The four vectors have one element per round, taken from the
// same paired run.
struct HalvesRow {
    std::string pair, file;
    bool is_a_half;  // into or out of UTF-32LE: the pair is one of its halves
    bool loop;       // the pair converts through a pair loop of its own
    std::vector<double> pair_mbs, first_mbs, second_mbs, ratio;  // ratio: time / slower half's
};

void section_composed(Text &t) {
    Timing timing = opt.timing;
    // Fewer rounds by default, as the number of pairs grows with the square of the number of code
    // sets. A count from --rounds or the 3 of --quick is left as it is.
    if (!opt.rounds_given && !opt.quick) timing.rounds = 5;
    std::vector<HalvesRow> rows;
    std::vector<std::string> absent;
    for (const std::string &from : registry_codesets())
        for (const std::string &to : registry_codesets()) {
            const std::optional<Module> pair = find_module(opt.module_dir, from, to);
            const std::optional<Module> first = find_module(opt.module_dir, from, kHalfway);
            const std::optional<Module> second = find_module(opt.module_dir, kHalfway, to);
            // The comparison needs all three modules; if one is absent the pair is listed, neither
            // checked nor timed, and keeps the closing target from being met.
            if (!pair || !first || !second) {
                absent.push_back(arrow(from, to));
                continue;
            }
            const std::string file = file_for_pair(from, to);
            const std::string &in = from == file ? t.in(file) : t.in_form(from, file);
            ModuleConversion pair_conv(*pair), first_conv(*first), second_conv(*second);
            // The halves' output first: the second half reads the first's.
            char *out = out_for(in);
            long n = first_conv.run(in, 0, out, out_buf.size());
            if (n < 0) die(first->file + " fails on the text");
            // Copied out of the shared buffer, because the next conversion writes to that buffer
            // while it reads this text.
            const std::string halfway(out, (size_t)n);
            // The UTF-32LE text can be larger than the input, and the second half reads that text,
            // so the buffer is sized for the larger of the two. It may move, so the pointer is
            // taken again, and cap only after it.
            out = out_for(halfway.size() > in.size() ? halfway : in);
            const size_t cap = out_buf.size();
            n = second_conv.run(halfway, 0, out, cap);
            if (n < 0) die(second->file + " fails on the output of " + first->file);
            const std::string composed(out, (size_t)n);
            n = pair_conv.run(in, 0, out, cap);
            if (n < 0) die(pair->file + " fails on the text");
            // A strict byte comparison: the direct conversion and the way through the two halves
            // have to agree exactly, not just as text.
            if (std::string(out, (size_t)n) != composed)
                die(pair->file + " and " + first->file + " then " + second->file +
                    " differ on the text");
            if (opt.verify_only) continue;

            /* A module that is two of the three (into or out of UTF-32LE) is
             * timed once, as one path. */
            const double bytes = (double)in.size();
            std::vector<Path> paths;
            std::vector<std::string> files;
            // Returns the index of the module's path, adding one only for a file not seen before.
            // For GBK to UTF-32LE the pair and the first half are one file, so p and h1 are both 0
            // and h2 is 1. The lambdas keep references to the conversions and inputs, which live
            // until this turn of the loop ends.
            auto path_of = [&](const Module &m, const ModuleConversion &c,
                               const std::string &input) {
                for (size_t k = 0; k < files.size(); ++k)
                    if (files[k] == m.file) return k;
                files.push_back(m.file);
                paths.push_back(
                    {m.file, bytes, [&c, &input, out, cap] { return c.run(input, 0, out, cap); }});
                return paths.size() - 1;
            };
            const size_t p = path_of(*pair, pair_conv, in);
            const size_t h1 = path_of(*first, first_conv, in);
            const size_t h2 = path_of(*second, second_conv, halfway);
            const auto f = run_paired(paths, timing);
            // Fewer than three paths means that a half is the pair's own module. The ratio is
            // filled in just below: with halves at 800 and 500 MB/s, a pair at 1000 gives 500 /
            // 1000 = 0.5, and one at 400 gives 1.25, slower than its slower half.
            HalvesRow r{
                arrow(from, to), file, paths.size() < 3, has_pair_loop(from, to), f[p], f[h1],
                f[h2],           {}};
            // MB/s of the same input bytes: the slower half's time over the
            // pair's is the pair's MB/s over the slower half's.
            for (size_t i = 0; i < f[p].size(); ++i)
                r.ratio.push_back(std::min(f[h1][i], f[h2][i]) / f[p][i]);
            rows.push_back(std::move(r));
        }
    // Absent modules are only reported here, on stderr; they do not make the verification fail.
    if (!absent.empty() && opt.verify_only)
        std::fprintf(stderr, "icv_speed_targets: composed: %zu pairs without module files\n",
                     absent.size());
    if (opt.verify_only) return;

    std::printf(
        "\n### %s: every pair against its halves through %s\n\n"
        "Each ordered pair of the registry's code sets (column \"loop\": its own pair "
        "loop, or the engine's loop over the descriptor slots) is timed, paired, with its two "
        "halves through %s on the same text: A → %s on the text in A, and %s → B on that "
        "half's output.  The text is the corpus file of the narrower Chinese code set of "
        "the pair (column \"text\"), or the 2022 edition's for a pair of Unicode forms, "
        "in A made by the C library.  Checked first: the pair's output equals the second "
        "half's on the first half's, byte for byte.  MB/s of the text in A for all "
        "three, so that they compare as times; %d rounds, median (lowest-highest round); "
        "ratio per round: the pair's time over the slower half's, met when its median is "
        "at most 1.  A pair into or out of %s is one of its own halves (\"= half\"): "
        "timed once, met by construction.\n\n"
        "| pair | loop | text | pair MB/s | A → %s MB/s | %s → B MB/s | time / slower half's | |\n"
        "|---|---|---|---:|---:|---:|---:|---|\n",
        t.name.c_str(), kHalfway, kHalfway, kHalfway, kHalfway, timing.rounds, kHalfway, kHalfway,
        kHalfway);
    size_t met = 0, measured = 0, halves = 0;
    double worst = 0;
    std::string worst_what;
    for (const HalvesRow &r : rows) {
        // A time ratio, so 1 or less is the goal and the worst pair is the one with the largest
        // value.
        const double m = median(r.ratio);
        const bool ok = m <= 1;
        // Counted apart, so that pairs compared with themselves do not raise the number of targets
        // met.
        if (r.is_a_half)
            ++halves;
        else {
            ++measured;
            met += ok;
            if (m > worst) worst = m, worst_what = r.pair;
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.pair.c_str(),
                    r.loop ? "own" : "slots", r.file.c_str(), spread(r.pair_mbs, 0).c_str(),
                    spread(r.first_mbs, 0).c_str(), spread(r.second_mbs, 0).c_str(),
                    spread(r.ratio, 2).c_str(), r.is_a_half ? "= half" : mark(ok).c_str());
    }
    if (!absent.empty()) {
        std::printf("\nNot measured, a module file absent in %s:", opt.module_dir.c_str());
        for (const std::string &a : absent) std::printf(" %s;", a.c_str());
        std::printf("\n");
    }
    // Met only if each measured pair is, and no pair was left out for want of a module file.
    summary.push_back(
        {"each of the " + std::to_string(measured) + " pairs whose halves are two other modules, " +
             t.name,
         "time ≤ the slower half's through " + std::string(kHalfway),
         std::to_string(met) + " of " + std::to_string(measured) + " met" +
             (measured ? "; furthest " + fixed(worst, 2) + " × (" + worst_what + ")" : "") + "; " +
             std::to_string(halves) + " more are one of their own halves",
         met == measured && absent.empty()});
}

// ---- the run -----------------------------------------------------------------

std::string cpu_model() {
    // Takes the first "model name" line and skips the colon and the blank after it. Where the file
    // or such a line does not exist the answer is "unknown".
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

const char *best_level() {
    // All the named features are needed together. A CPU with avx512bw but without avx512vbmi2 goes
    // on to the AVX2 test, and one without bmi2 is reported as SSE2 whatever else it has.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("bmi2"))
        return "AVX-512";
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return "AVX2";
    return "SSE2";
}

// Turns the printed name into the spelling level_target compares with, so that the module's own
// row finds its target: "avx512" there selects 5 and 3.
std::string best_level_key() {
    // Held as a std::string so that the comparisons below are of text and not of pointers.
    const std::string b = best_level();
    return b == "AVX-512" ? "avx512" : b == "AVX2" ? "avx2" : "sse2";
}

// Splits at commas and drops empty parts, so "gbk,,bad" gives two names. The result is a set:
// repeats vanish, and the sections run in main's order, not in the order given.
std::set<std::string> split(const std::string &s) {
    std::set<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty()) out.insert(part);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    // Kept apart from opt.timing until all arguments are read, because --quick replaces the whole
    // timing. This way --rounds=7 --quick and --quick --rounds=7 mean the same.
    int rounds = 0;
    bool sections_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--corpus=", 0) == 0)
            opt.corpus = a.substr(9);
        else if (a.rfind("--rounds=", 0) == 0)
            rounds = std::atoi(a.c_str() + 9);
        else if (a.rfind("--module_dir=", 0) == 0)
            opt.module_dir = a.substr(13);
        else if (a.rfind("--sections=", 0) == 0)
            opt.sections = split(a.substr(11)), sections_given = true;
        else if (a == "--quick")
            opt.quick = true;
        else if (a == "--verify_only")
            opt.verify_only = true;
        else
            die("unknown argument " + a + " (see the comment at the top of speed_targets.cpp)");
    }
    // Samples of 2 ms in 3 rounds. A count from --rounds is put in afterwards and so wins over the
    // 3.
    if (opt.quick) opt.timing = {0.002, 3};
    // A count of zero or less, or one that atoi cannot read and returns as 0, leaves the default
    // in place.
    if (rounds > 0) opt.timing.rounds = rounds;
    opt.rounds_given = rounds > 0;
    // Adds composed to the default set when only checking. A set given with --sections is taken as
    // it stands.
    if (opt.verify_only && !sections_given)
        opt.sections.insert(std::begin(kNamedOnly), std::end(kNamedOnly));

    // Holds at least one text from here on, either the corpus or the generated one, so texts[0]
    // can be used below.
    std::vector<Text> texts;
    if (!opt.corpus.empty())
        for (const char *name : {"zh_man", "zh_messages", "zh_chinese"}) {
            std::optional<Text> t = corpus_text(name);
            if (!t) return 1;
            texts.push_back(std::move(*t));
        }
    else
        texts.push_back(generated_text(opt.quick || opt.verify_only ? 256 << 10 : 1 << 20));
    // The module rows on the two real corpora (zh_chinese is part of zh_man).
    const size_t module_texts = std::min<size_t>(2, texts.size());

    if (!opt.verify_only) {
        std::printf(
            "## Paired figures\n\nCPU: %s; best kernel level: %s; g++ %s; glibc %s; "
            "%d rounds of %.0f ms samples, every path in turn per round; median "
            "(lowest-highest round).%s\n",
            cpu_model().c_str(), best_level(), __VERSION__, gnu_get_libc_version(),
            opt.timing.rounds, opt.timing.sample_seconds * 1e3,
            opt.quick ? "  Quick run: 256 KiB of each text, not figures to quote." : "");
#if ICV_BENCH_HAVE_ENCODING_RS
        std::printf(
            "\nencoding_rs 0.8.31, built with fast-gb-hanzi-encode and without "
            "simd-accel; its UTF-8 -> GB18030 includes its check of the UTF-8.\n");
#else
        std::printf("\nencoding_rs: not built (no cargo or no librust-encoding-rs-dev).\n");
#endif
        for (const Text &t : texts) {
            std::printf("\n%s: %zu bytes of GB18030", t.name.c_str(), t.in("GB18030").size());
            if (t.editions_differ())
                std::printf(", %zu bytes in the 2022 edition", t.in("GB18030-2022").size());
            std::printf("\n");
        }
    }
    // The order here is the order of the printed sections and of the lines in the closing table.
    // Later sections also reuse the Unicode forms that earlier ones had made for the same text.
    if (wanted("modules"))
        for (size_t i = 0; i < module_texts; ++i) section_modules(texts[i]);
    if (wanted("gbk"))
        for (size_t i = 0; i < module_texts; ++i) section_gbk(texts[i]);
    if (wanted("levels")) section_levels(texts);
    if (wanted("strings")) section_strings(texts[0]);
    if (wanted("bad")) section_bad(texts[0]);
    if (wanted("composed")) section_composed(texts[0]);

    // Getting here means that no check stopped the program, so the status 0 is the result that a
    // test run looks at.
    if (opt.verify_only) {
        std::printf(
            "icv_speed_targets: every path gives the C library's output "
            "(%zu texts, module dir %s)\n",
            texts.size(), opt.module_dir.c_str());
        return 0;
    }
    std::printf("\nHeap allocations in the modules' checked runs: %llu over %llu calls.\n",
                (unsigned long long)module_allocs, (unsigned long long)module_calls);
    std::printf("\n### Targets\n\n| what | target | measured | |\n|---|---|---|---|\n");
    for (const TargetRow &r : summary)
        std::printf("| %s | %s | %s | %s |\n", r.what.c_str(), r.target.c_str(), r.measured.c_str(),
                    mark(r.met).c_str());
    // The status is 0 even when targets are missed; those show only in the table, as MISSED.
    return 0;
}
