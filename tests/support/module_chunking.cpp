// SPDX-License-Identifier: MIT
#include "support/module_chunking.h"

#include <gtest/gtest.h>

#include "support/conversion.h"
#include "support/loaded_module.h"

namespace icvtest {

// Compares a module's conversion of an input fed in pieces with its conversion in one call. Each
// feeding opens a conversion of its own, so no state carries over from one to the next.
CallResult fed_to_module(const std::string &module, const Bytes &input, uint32_t flags,
                         const Schedule &schedule) {
    ModuleConversion conv(icvtest::module(module), (int32_t)flags);
    CallResult r = feed(conv, input, schedule).outcome;
    // The result belongs to the last call alone and so varies with the cuts; a failure still shows
    // in r.error.
    r.result = 0;
    return r;
}

CallResult module_in_one_call(const std::string &module, const Bytes &input, uint32_t flags) {
    // The added 64 leaves room even when the input is empty.
    return fed_to_module(module, input, flags, whole_input(64 * input.size() + 64));
}

void expect_random_chunks_give_one_call(const std::string &module, const Bytes &input,
                                        uint32_t flags, uint32_t seed) {
    EXPECT_EQ(fed_to_module(module, input, flags, random_chunks(seed)),
              module_in_one_call(module, input, flags))
        << module << ", flags 0x" << std::hex << flags << ", input " << hex(input);
}

void expect_every_split_gives_one_call(const std::string &module, const Bytes &input,
                                       uint32_t flags) {
    const CallResult whole = module_in_one_call(module, input, flags);
    for (size_t room : {1, 3, 4, 7}) {
        // Both ends count: 0 makes the first offer empty, and input.size() offers everything at
        // once. Three bytes give four splits for each room.
        for (size_t at = 0; at <= input.size(); ++at) {
            EXPECT_EQ(fed_to_module(module, input, flags, chunks_of({at}, room)), whole)
                << module << ", flags 0x" << std::hex << flags << std::dec << ", split at " << at
                << ", room " << room;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace icvtest
