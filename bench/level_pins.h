/* SPDX-License-Identifier: MIT */
/*
 * Conversions with the kernels pinned at one CPU level, for the benchmark's
 * rows per level.  The modules always run the best level of the CPU they run
 * on; the benchmark pins another through the engine linked into it, never
 * through anything a module reads.
 */
#ifndef BENCH_LEVEL_PINS_H
#define BENCH_LEVEL_PINS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

/* The input in calls of at most window bytes (0: one call) into out, then a
 * flush; the bytes written, or -1. */
using PinnedRun = std::function<long(const std::string &in, size_t window, char *out, size_t cap)>;

struct PinnedLevel {
    /* "scalar", "sse2", "avx2", "avx512", "neon"; "avx2 (runs sse2)" for a level
     * the pair has no kernels of, which runs those of the level below */
    std::string level;
    PinnedRun run;
};

/* The pair from -> to (code set names as in module file names) at each level
 * this CPU runs, lowest first; empty when the pair has no kernels of its own
 * or when this build cannot pin levels. */
std::vector<PinnedLevel> pinned_levels(const std::string &from, const std::string &to);

/* Why no pair has levels in this build, or "" when levels can be pinned. */
std::string pinned_levels_note();

}  // namespace bench

#endif
