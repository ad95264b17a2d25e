// SPDX-License-Identifier: MIT
// The test programs' table of pair loops.  The tests bind the GB18030 and
// UCS-4BE descriptors as the module GB18030@UCS-4BE does, and GB18030 and
// UTF-8, UTF-16 or UTF-32 as the code-set library does, so a state bound to
// them converts through that pair loop; any other binding, such as a copy of
// a descriptor, converts through the slots.  Beside it, the pair loops at a
// chosen level (kernel_levels.h); the list of loops is shared with the fuzz
// targets (fuzz/pair_loop_levels.h).
#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/pair_loop.h"
#include "kernels/kernel_levels.h"
#include "support/kernel_levels.h"

const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                  icvfuzz::kAllPairLoopCount};

namespace icvtest {

std::vector<kernel_level> supported_levels() {
    std::vector<kernel_level> levels;
    for (int l = 0; l < KERNEL_LEVEL_COUNT; ++l)
        if (kernel_level_runs(static_cast<kernel_level>(l)))
            levels.push_back(static_cast<kernel_level>(l));
    return levels;
}

std::string level_name(kernel_level level) {
    switch (level) {
    case KERNEL_SCALAR: return "Scalar";
    case KERNEL_SSE2: return "Sse2";
    case KERNEL_AVX2: return "Avx2";
    case KERNEL_AVX512: return "Avx512";
    case KERNEL_NEON: return "Neon";
    case KERNEL_LEVEL_COUNT: break;
    }
    return "Unknown";
}

LevelConversion::LevelConversion(kernel_level level, uint32_t flags)
    : level_(level), st_(open_state(&gb18030_desc, &ucs4be_desc, flags)) {}

CallResult LevelConversion::call(const Bytes &input, size_t room) {
    return engine_call_at_level(level_, st_, input, room);
}

CallResult engine_call_at_level(kernel_level level, generic_iconv_state *st, const Bytes &input,
                                size_t room) {
    return call_through(
        [&](const char **in, size_t *il, char **o, size_t *ol) {
            return generic_iconv_at_level(st, level, in, il, o, ol);
        },
        input, room);
}

}  // namespace icvtest
