/* SPDX-License-Identifier: MIT */
// Shared test helpers: small conversions through a loaded module's entry
// points (support/loaded_module.h) or through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "support/call_result.h"
#include "support/loaded_module.h"

namespace icvtest {

// What a failed conversion call returns.
constexpr size_t kFail = static_cast<size_t>(-1);

Bytes bytes(std::initializer_list<int> values);
Bytes bytes_of(const std::string &text);
// "00 00 00 41" style rendering for failure messages.
std::string hex(const Bytes &b);
// Each code point as four big-endian bytes.
Bytes ucs4be(std::initializer_list<uint32_t> code_points);
Bytes ucs4be_of(const std::string &ascii);
// The behaviour word made of the bits[i] whose bit i is set in combination;
// counting combination from 0 to 2^N - 1 visits every mix of N bits.
template <size_t N>
constexpr uint32_t flags_of(uint32_t combination, const uint32_t (&bits)[N]) {
    uint32_t flags = 0;
    for (size_t i = 0; i < N; ++i)
        if (combination & (1u << i)) flags |= bits[i];
    return flags;
}

// The parts one after another.
Bytes cat(std::initializer_list<Bytes> parts);

// One _icv_iconv call on an open conversion with `room` bytes of output.
// Every call checks that nothing is written past the room, and that the
// pointers moved as far as the counts say.
CallResult call(const Module &m, void *cd, const Bytes &input, size_t room);
// One call through the engine directly.
CallResult engine_call(generic_iconv_state *st, const Bytes &input, size_t room);
// One call through any function with iconv's arguments, with the same checks.
using IconvCall = std::function<size_t(const char **, size_t *, char **, size_t *)>;
CallResult call_through(const IconvCall &fn, const Bytes &input, size_t room);
// A flush (null input) with `room` bytes of output.
CallResult flush(const Module &m, void *cd, size_t room);
CallResult engine_flush(generic_iconv_state *st, size_t room);

// Opens a conversion with flags, converts input in one call with ample room
// (or `room`), closes it.
CallResult convert_once(const Module &m, const Bytes &input, int32_t flags = 0,
                        size_t room = 0 /* 0: 4 * 32 * input + 64 */);

// A zero-filled state bound to two descriptors and set up by the engine; the
// caller closes it with close_state.
generic_iconv_state *open_state(const encoding_desc *from, const encoding_desc *to,
                                uint32_t flags = 0);
void close_state(generic_iconv_state *st);

// The style for gtest's death tests: "threadsafe", which runs the test
// program again, except where a program cannot start one of its kind, under
// an emulator (ICV_TEST_UNDER_EMULATOR): there "fast", a fork alone.
const char *death_test_style();

}  // namespace icvtest
