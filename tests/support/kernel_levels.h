/* SPDX-License-Identifier: MIT */
// The pair loops with their kernels at a chosen level, for the tests that
// must see every level this CPU runs give the same results.  The modules
// themselves always run the best level; the tests reach the others through
// the engine's generic_iconv_at_level.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/pair_loop.h"
#include "support/conversion.h"

namespace icvtest {

// Every level this CPU runs, scalar first.
std::vector<kernel_level> supported_levels();
std::string level_name(kernel_level level);  // "Scalar", "Sse2", ...: usable in test names

// An engine state bound to the module's descriptors, converting at `level`.
class LevelConversion : public Conversion {
public:
    LevelConversion(kernel_level level, uint32_t flags);
    ~LevelConversion() override { close_state(st_); }
    LevelConversion(const LevelConversion &) = delete;
    LevelConversion &operator=(const LevelConversion &) = delete;

    size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) override {
        return generic_iconv_at_level(st_, level_, in, in_left, out, out_left);
    }
    CallResult call(const Bytes &input, size_t room) override;
    CallResult flush(size_t room) override { return engine_flush(st_, room); }
    generic_iconv_state *state() const override { return st_; }

private:
    kernel_level level_;
    generic_iconv_state *st_;
};

// One call of the engine on st at `level`, as engine_call makes one.
CallResult engine_call_at_level(kernel_level level, generic_iconv_state *st, const Bytes &input,
                                size_t room);

}  // namespace icvtest
