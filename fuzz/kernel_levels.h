/* SPDX-License-Identifier: MIT */
// The pair loops with their kernels at a level the input chooses, so that
// every level this CPU runs is fuzzed, not only the best one that the modules
// pick: through the engine's generic_iconv_at_level, which the targets link
// (they link the engine and the pair loops statically).
#pragma once

#include <cstddef>
#include <vector>

#include "generic_iconv/pair_loop.h"
#include "kernels/kernel_levels.h"

namespace icvfuzz {

using LevelIconvFn = size_t (*)(void *, const char **, size_t *, char **, size_t *);

// _generic_iconv with the pair loop's kernels at level L where a pair loop
// converts for the state.
template <kernel_level L>
size_t iconv_at_level(void *cd, const char **in, size_t *il, char **out, size_t *ol) {
    return generic_iconv_at_level(static_cast<generic_iconv_state *>(cd), L, in, il, out, ol);
}

inline constexpr LevelIconvFn kLevelIconv[KERNEL_LEVEL_COUNT] = {
    iconv_at_level<KERNEL_SCALAR>, iconv_at_level<KERNEL_SSE2>, iconv_at_level<KERNEL_AVX2>,
    iconv_at_level<KERNEL_AVX512>, iconv_at_level<KERNEL_NEON>};

// A level this CPU runs, chosen by `choice`: every one is reached.
inline kernel_level pick_level(unsigned choice) {
    static const std::vector<kernel_level> levels = [] {
        std::vector<kernel_level> runs;
        for (int l = 0; l < KERNEL_LEVEL_COUNT; ++l)
            if (kernel_level_runs(static_cast<kernel_level>(l)))
                runs.push_back(static_cast<kernel_level>(l));
        return runs;
    }();
    return levels[choice % levels.size()];
}

}  // namespace icvfuzz
