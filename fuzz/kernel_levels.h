// The module's pair loop with its kernels at a level the input chooses, so
// that every level this CPU runs is fuzzed, not only the best one that the
// module picks.  Reached through the loop's hidden table of levels, which the
// targets link (they link the pair loop statically).
#pragma once

#include <cerrno>
#include <cstddef>

#include "generic_iconv/pair_loop.h"
#include "modules/GB18030%UCS-4BE/pair_loop.h"

namespace icvfuzz {

using LevelIconvFn = size_t (*)(void *, const char **, size_t *, char **, size_t *);

// _generic_iconv with the pair loop's kernels at level L where the pair loop
// converts for the state; otherwise, and for a flush, _generic_iconv itself.
template <int L>
size_t iconv_at_level(void *cd, const char **in, size_t *il, char **out, size_t *ol) {
    auto *st = static_cast<generic_iconv_state *>(cd);
    if (st == nullptr || in == nullptr || *in == nullptr ||
        generic_iconv_pair_loop_for(st) != gb18030_to_ucs4be_loop.convert)
        return _generic_iconv(st, in, il, out, ol);
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
    return gb18030_to_ucs4be_loop_at_level[L].convert(
        st, reinterpret_cast<const unsigned char **>(in), il, reinterpret_cast<unsigned char **>(out), ol);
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
