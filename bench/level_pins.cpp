// SPDX-License-Identifier: MIT
// Levels pinned through the engine's generic_iconv_at_level: the benchmark
// links the engine, the encodings and every pair loop the project carries,
// binds a state to a pair's two descriptors as the code-set library does,
// and runs the pair loop at each level the loop was built for and the CPU
// runs.
#include "bench/level_pins.h"

#include <cstdlib>
#include <memory>

#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "kernels/kernel_levels.h"

#define ICV_CODESET(member, name, descriptor, ...) extern "C" const encoding_desc descriptor;
#include "codesets/codesets.def"

// This program's table of pair loops: all of them.
const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                  icvfuzz::kAllPairLoopCount};

namespace bench {

namespace {

const encoding_desc *descriptor_named(const std::string &name) {
    struct Row {
        const char *name;
        const encoding_desc *desc;
    };
    static const Row rows[] = {
#define ICV_CODESET(member, name, descriptor, ...) {name, &descriptor},
#include "codesets/codesets.def"
    };
    for (const Row &r : rows)
        if (name == r.name) return r.desc;
    return nullptr;
}

const char *level_key(kernel_level level) {
    switch (level) {
    case KERNEL_SCALAR: return "scalar";
    case KERNEL_SSE2: return "sse2";
    case KERNEL_AVX2: return "avx2";
    case KERNEL_AVX512: return "avx512";
    case KERNEL_NEON: return "neon";
    case KERNEL_LEVEL_COUNT: break;
    }
    return "unknown";
}

struct StateDeleter {
    void operator()(generic_iconv_state *st) const {
        _generic_iconv_close(st);
        std::free(st);
    }
};
using State = std::shared_ptr<generic_iconv_state>;

State open_state(const encoding_desc *from, const encoding_desc *to) {
    auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) return nullptr;
    st->from_enc = from;
    st->to_enc = to;
    if (_generic_iconv_open(st) != 1) {
        std::free(st);
        return nullptr;
    }
    return State(st, StateDeleter());
}

long run_at(generic_iconv_state *st, kernel_level level, const std::string &in, size_t window,
            char *out, size_t cap) {
    const char *ip = in.data();
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = generic_iconv_at_level(st, level, &ip, &il, &op, &ol);
        if (r == (size_t)-1 && !(errno == EINVAL && window != 0 && il < w)) return -1;
        total -= w - il;
    }
    if (_generic_iconv(st, nullptr, nullptr, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

}  // namespace

std::vector<PinnedLevel> pinned_levels(const std::string &from, const std::string &to) {
    const encoding_desc *f = descriptor_named(from), *t = descriptor_named(to);
    if (f == nullptr || t == nullptr) return {};
    const pair_loop *loop = nullptr;
    for (size_t i = 0; i < generic_iconv_pair_loops.count; ++i)
        if (generic_iconv_pair_loops.loops[i]->from_enc == f &&
            generic_iconv_pair_loops.loops[i]->to_enc == t)
            loop = generic_iconv_pair_loops.loops[i];
    if (loop == nullptr) return {};
    // Every level the CPU runs; one the loop was not built for runs the
    // nearest level below it, as such a CPU would, and is named so.
    std::vector<PinnedLevel> levels;
    for (int l = 0; l < KERNEL_LEVEL_COUNT; ++l) {
        const auto level = static_cast<kernel_level>(l);
        if (!kernel_level_runs(level)) continue;
        kernel_level runs = level;
        while (loop->at_level[runs] == nullptr) runs = kernel_level_below(runs);
        State st = open_state(f, t);
        if (!st) return {};
        std::string name = level_key(level);
        if (runs != level) name += std::string(" (runs ") + level_key(runs) + ")";
        levels.push_back(
            {name, [st, level](const std::string &in, size_t window, char *out, size_t cap) {
                 return run_at(st.get(), level, in, window, out, cap);
             }});
    }
    return levels;
}

std::string pinned_levels_note() { return ""; }

}  // namespace bench
