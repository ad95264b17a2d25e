/* SPDX-License-Identifier: MIT */
/*
 * The registry of code sets (codesets/codesets.def) as the benchmark sees it:
 * the code sets' names in row order, and which ordered pairs of them convert
 * through a pair loop of their own rather than through the engine's loop over
 * the descriptor slots.
 */
#ifndef BENCH_REGISTRY_PAIRS_H
#define BENCH_REGISTRY_PAIRS_H

#include <string>
#include <vector>

namespace bench {

/* The names in module file names (GB18030, UTF-8, ...), in row order. */
const std::vector<std::string> &registry_codesets();

/* Whether the module from@to.so converts through a pair loop: one of the
 * library's loops in the registry's pair_loops column, or the loop compiled
 * into one of the two self-contained modules between GB18030 and UCS-4BE. */
bool has_pair_loop(const std::string &from, const std::string &to);

}  // namespace bench

#endif
