// SPDX-License-Identifier: MIT
#include "support/conversion.h"

#include <gtest/gtest.h>

namespace icvtest {

// Opens a module conversion, forwards calls to it and closes it if it was opened here. A failed
// open adds a test failure, yet the object still exists with handle -1, which the destructor must
// not close.
ModuleConversion::ModuleConversion(const Module &m, int32_t flags)
    : m_(m), cd_(m.open_attr(flags, nullptr)), owned_(true) {
    EXPECT_NE(cd_, reinterpret_cast<void *>(-1)) << "the conversion did not open";
}

ModuleConversion::~ModuleConversion() {
    if (owned_ && cd_ != reinterpret_cast<void *>(-1)) m_.close(cd_);
}

size_t ModuleConversion::iconv(const char **in, size_t *in_left, char **out, size_t *out_left) {
    return m_.iconv(cd_, in, in_left, out, out_left);
}

}  // namespace icvtest
