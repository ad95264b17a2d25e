// The pair loops from GB18030 (to UCS-4BE, UTF-8, UTF-16 and UTF-32) with
// their kernels forced to one level, for the tests that must see every level
// this CPU runs give the same results.  The modules themselves always run
// the best level; the tests reach the others through the pair loops' hidden
// tables of levels.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "kernels/gb18030_blocks_x86.h"
#include "support/conversion.h"

namespace icvtest {

// Every level this CPU runs, scalar first.
std::vector<Gb18030Level> supported_levels();
std::string level_name(Gb18030Level level);  // "Scalar", "Sse2", ...: usable in test names

// _generic_iconv with the pair loop's kernels at `level` where the pair loop
// converts for st; otherwise, and for a flush, _generic_iconv itself.
size_t generic_iconv_at_level(Gb18030Level level, generic_iconv_state *st, const char **in,
                              size_t *in_left, char **out, size_t *out_left);

// An engine state bound to the module's descriptors, converting at `level`.
class LevelConversion : public Conversion {
public:
    LevelConversion(Gb18030Level level, uint32_t flags);
    ~LevelConversion() override { close_state(st_); }
    LevelConversion(const LevelConversion &) = delete;
    LevelConversion &operator=(const LevelConversion &) = delete;

    size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) override {
        return generic_iconv_at_level(level_, st_, in, in_left, out, out_left);
    }
    CallResult call(const Bytes &input, size_t room) override;
    CallResult flush(size_t room) override { return engine_flush(st_, room); }
    generic_iconv_state *state() const override { return st_; }

private:
    Gb18030Level level_;
    generic_iconv_state *st_;
};

// One call of the engine on st at `level`, as engine_call makes one.
CallResult engine_call_at_level(Gb18030Level level, generic_iconv_state *st, const Bytes &input,
                                size_t room);

}  // namespace icvtest
