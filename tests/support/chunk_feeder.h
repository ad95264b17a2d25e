/* SPDX-License-Identifier: MIT */
// Feeding a whole input to a conversion in chunks, with output windows, the
// way careful callers do: on EINVAL the incomplete tail is offered again with
// more input, on E2BIG fresh room is offered (more of it when the last offer
// took nothing), and any other error ends the feeding; at the end the
// conversion is flushed.  A successful call must have consumed all the input
// it was offered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/conversion.h"

namespace icvtest {

// How a caller hands out input and output room, call by call.
struct Schedule {
    std::function<size_t()> chunk;  // input bytes added to the offer (0 is allowed)
    std::function<size_t()> room;   // output room of the next call, flushes included
};

// All the input at once, `room` bytes for every call.
Schedule whole_input(size_t room);
// Chunks of these sizes in turn, then the rest; `room` bytes for every call.
Schedule chunks_of(std::vector<size_t> sizes, size_t room);
// Chunks of up to max_chunk bytes and rooms of up to max_room, and often tiny
// ones (up to 2 bytes of input, 8 of room) that cut characters and escapes.
Schedule random_chunks(uint32_t seed, size_t max_chunk = 12, size_t max_room = 64);

struct Feeding {
    // The feeding as one call would report it: the last conversion call's
    // result, the error that ended the feeding (0 when all the input was
    // converted), the input consumed, and every byte written, flush included.
    CallResult outcome;
    std::vector<CallResult> calls;  // every call in turn, the flush last
};

// Called after every conversion call, with the feeding so far; returning
// false ends the feeding there (without a flush).
using FeedCheck = std::function<bool(const Feeding &)>;

Feeding feed(Conversion &conv, const Bytes &input, const Schedule &schedule,
             const FeedCheck &after_call = {});

// What any conversion call keeps to: a failed call reports E2BIG, EINVAL or
// EILSEQ, a successful one leaves errno 0.  False, with a failure added, when
// the call broke that.
bool call_keeps_to_errors(const CallResult &call);

// A chunked feeding against the same input in one call: the same input
// consumed, the same error and the same bytes written.  (Their results may
// differ: each counts only its last call.)
void expect_same_conversion(const CallResult &chunked, const CallResult &whole);

}  // namespace icvtest
