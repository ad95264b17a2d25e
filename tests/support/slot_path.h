/* SPDX-License-Identifier: MIT */
// Driving _generic_iconv through the descriptor slots: a GB18030 descriptor
// for which the engine has no pair loop, conversions on either path, and a
// fixture that holds one hand-built engine state.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "support/conversion.h"

namespace icvtest {

// A copy of gb18030_desc whose reader is a wrapper around the real one: the
// engine finds no pair loop for it and converts every character through the
// slots, with the same results as the module's own descriptors.
const encoding_desc *slot_gb18030_desc();
// Characters read through that wrapper so far, by every conversion.
size_t slot_gb18030_reads();

// The two ways of running GB18030 -> UCS-4BE: the loaded module's entry
// points (its pair loop), or the engine with slot_gb18030_desc().
enum class Path { module, slots };
std::string path_name(Path path);  // "Module", "EngineSlots": usable in test names
std::unique_ptr<Conversion> open_gb18030_to_ucs4be(Path path, int32_t flags);

// A test that drives the engine through one hand-built state at a time:
// open() replaces the state, which is closed at the end of the test.
class StateFixture : public ::testing::Test {
protected:
    void TearDown() override { close(); }
    void open(const encoding_desc *from, const encoding_desc *to, uint32_t flags = 0) {
        close();
        st = open_state(from, to, flags);
    }
    void close() {
        if (st) close_state(st);
        st = nullptr;
    }

    generic_iconv_state *st = nullptr;
};

}  // namespace icvtest
