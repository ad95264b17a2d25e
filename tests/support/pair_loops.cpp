// The test programs' table of pair loops.  The tests bind the GB18030 and
// UCS-4BE descriptors as the module GB18030@UCS-4BE does, and GB18030 and
// UTF-8, UTF-16 or UTF-32 as the code-set library does, so a state bound to
// them converts through that pair loop; any other binding, such as a copy of
// a descriptor, converts through the slots.  Beside it, the pair loops from
// GB18030 with their kernels at a chosen level (kernel_levels.h); the list
// of loops and their tables of levels are shared with the fuzz targets
// (fuzz/pair_loop_levels.h).
#include <cerrno>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"
#include "fuzz/pair_loop_levels.h"
#include "generic_iconv/pair_loop.h"
#include "support/kernel_levels.h"

using icvfuzz::levels_of;

const pair_loop_table generic_iconv_pair_loops = {icvfuzz::kAllPairLoops,
                                                   icvfuzz::kAllPairLoopCount};

namespace icvtest {

std::vector<Gb18030Level> supported_levels() {
    std::vector<Gb18030Level> levels;
    for (int l = 0; l < GB18030_LEVEL_COUNT; ++l)
        if (gb18030_level_supported(static_cast<Gb18030Level>(l)))
            levels.push_back(static_cast<Gb18030Level>(l));
    return levels;
}

std::string level_name(Gb18030Level level) {
    switch (level) {
    case Gb18030Level::scalar: return "Scalar";
    case Gb18030Level::sse2: return "Sse2";
    case Gb18030Level::avx2: return "Avx2";
    case Gb18030Level::avx512: return "Avx512";
    }
    return "Unknown";
}

size_t generic_iconv_at_level(Gb18030Level level, generic_iconv_state *st, const char **in,
                              size_t *in_left, char **out, size_t *out_left) {
    if (st == nullptr || in == nullptr || *in == nullptr)
        return _generic_iconv(st, in, in_left, out, out_left);
    const pair_loop *levels = levels_of(generic_iconv_pair_loop_for(st));
    if (levels == nullptr) return _generic_iconv(st, in, in_left, out, out_left);
    // What _generic_iconv does before it hands a call to the pair loop.
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
    return levels[static_cast<int>(level)].convert(
        st, reinterpret_cast<const unsigned char **>(in), in_left,
        reinterpret_cast<unsigned char **>(out), out_left);
}

LevelConversion::LevelConversion(Gb18030Level level, uint32_t flags)
    : level_(level), st_(open_state(&gb18030_desc, &ucs4be_desc, flags)) {}

CallResult LevelConversion::call(const Bytes &input, size_t room) {
    return engine_call_at_level(level_, st_, input, room);
}

CallResult engine_call_at_level(Gb18030Level level, generic_iconv_state *st, const Bytes &input,
                                size_t room) {
    return call_through(
        [&](const char **in, size_t *il, char **o, size_t *ol) {
            return generic_iconv_at_level(level, st, in, il, o, ol);
        },
        input, room);
}

}  // namespace icvtest
