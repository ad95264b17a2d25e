// The pair loops with their kernels at a level the input chooses, so that
// every level this CPU runs is fuzzed, not only the best one that the modules
// pick.  Reached through the loops' hidden tables of levels, which the
// targets link (they link the pair loops statically).
#pragma once

#include <cerrno>
#include <cstddef>

#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/pair_loop.h"

namespace icvfuzz {

using LevelIconvFn = size_t (*)(void *, const char **, size_t *, char **, size_t *);

// _generic_iconv with the pair loop's kernels at level L where a pair loop
// with levels converts for the state; otherwise, and for a flush,
// _generic_iconv itself.
template <int L>
size_t iconv_at_level(void *cd, const char **in, size_t *il, char **out, size_t *ol) {
    auto *st = static_cast<generic_iconv_state *>(cd);
    if (st == nullptr || in == nullptr || *in == nullptr) return _generic_iconv(st, in, il, out, ol);
    const pair_loop *levels = levels_of(generic_iconv_pair_loop_for(st));
    if (levels == nullptr) return _generic_iconv(st, in, il, out, ol);
    // What _generic_iconv does before it hands a call to the pair loop.
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
    return levels[L].convert(st, reinterpret_cast<const unsigned char **>(in), il,
                             reinterpret_cast<unsigned char **>(out), ol);
}

inline constexpr LevelIconvFn kLevelIconv[GB18030_LEVEL_COUNT] = {
    iconv_at_level<0>, iconv_at_level<1>, iconv_at_level<2>, iconv_at_level<3>};

// A level this CPU runs, chosen by `choice`: every one is reached.
inline int pick_level(unsigned choice) {
    int count = 0;
    while (count < GB18030_LEVEL_COUNT && gb18030_level_supported(static_cast<Gb18030Level>(count))) ++count;
    return static_cast<int>(choice % static_cast<unsigned>(count));
}

}  // namespace icvfuzz
