// SPDX-License-Identifier: MIT
#include "support/chunk_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "support/random.h"

namespace icvtest {

namespace {

// Drives a conversion through a whole input as a Schedule dictates, and records what each call
// did. feed offers input and room until all of it is converted or an error ends the loop, then
// flush_all drains what the conversion still holds; both pass their calls to take, which joins the
// output. The Schedule makers supply the chunk and room sizes, and the checks at the end compare
// outcomes. Call limits turn a conversion that is stuck into a test failure instead of a hang.
constexpr size_t kEverything = SIZE_MAX / 2;
constexpr int kMaxCalls = 100000;
constexpr int kMaxFlushes = 32;

// Room for the next offer after E2BIG: what the caller would give, and more
// when the last offer took nothing, so that every character fits at last.
size_t room_after_no_room(size_t offered, size_t next, bool progressed) {
    // With a schedule that gives 0 or 1 each time, an offer of 0 that took nothing is followed by
    // 4, then 12, then 28.
    return progressed ? next : std::max(next, 2 * offered + 4);
}

// Moves the record away, so callers read the result, error and progress they need before calling
// this.
void take(Feeding &f, CallResult r) {
    f.outcome.output.insert(f.outcome.output.end(), r.output.begin(), r.output.end());
    f.calls.push_back(std::move(r));
}

// Only the output and the call list change here: a flush that fails adds a test failure but leaves
// outcome.error as the conversion calls set it.
void flush_all(Conversion &conv, const Schedule &schedule, Feeding &f) {
    size_t room = schedule.room();
    for (int flushes = 0; flushes < kMaxFlushes; ++flushes) {
        CallResult r = conv.flush(room);
        const bool failed = r.result == kFail;
        const int error = r.error;
        const bool progressed = !r.output.empty();
        take(f, std::move(r));
        if (!failed) return;
        if (error != E2BIG) {
            ADD_FAILURE() << "flush failed with errno " << errno_name(error);
            return;
        }
        room = room_after_no_room(room, schedule.room(), progressed);
    }
    ADD_FAILURE() << "the flush makes no progress";
}

}  // namespace

Schedule whole_input(size_t room) {
    return {[] { return kEverything; }, [room] { return room; }};
}

Schedule chunks_of(std::vector<size_t> sizes, size_t room) {
    // Shared, because the lambda's call operator is const and copies of the Schedule have to go on
    // from the same position. One feeding uses the sizes up.
    auto next = std::make_shared<size_t>(0);
    return {[sizes = std::move(sizes), next] {
                return *next < sizes.size() ? sizes[(*next)++] : kEverything;
            },
            [room] { return room; }};
}

Schedule random_chunks(uint32_t seed, size_t max_chunk, size_t max_room) {
    // Both lambdas draw from one generator, so the sizes depend on the seed and on the order in
    // which feed asks for them.
    auto rnd = std::make_shared<Random>(seed);
    return {[rnd, max_chunk] {
                return rnd->between(0, 3) == 0 ? rnd->between(0, 2)
                                               : rnd->between(0, static_cast<uint32_t>(max_chunk));
            },
            [rnd, max_room] {
                return rnd->between(0, 2) == 0 ? rnd->between(0, 8)
                                               : rnd->between(0, static_cast<uint32_t>(max_room));
            }};
}

Feeding feed(Conversion &conv, const Bytes &input, const Schedule &schedule,
             const FeedCheck &after_call) {
    Feeding f;
    const size_t len = input.size();
    // An alias: advancing pos is what fills in outcome.consumed. Each call gets the bytes from pos
    // up to offered, which is an end offset and not a length.
    size_t &pos = f.outcome.consumed;
    size_t offered = std::min(len, schedule.chunk());
    size_t room = schedule.room();
    for (int calls = 0;; ++calls) {
        if (calls == kMaxCalls) {
            ADD_FAILURE() << "the conversion makes no progress";
            break;
        }
        // A fresh block of exactly the bytes offered: reading past them is a
        // heap overflow under ASan.
        CallResult r = conv.call(Bytes(input.begin() + static_cast<long>(pos),
                                       input.begin() + static_cast<long>(offered)),
                                 room);
        pos += r.consumed;
        f.outcome.result = r.result;
        f.outcome.error = r.result == kFail ? r.error : 0;
        const bool progressed = r.consumed != 0 || !r.output.empty();
        take(f, std::move(r));
        if (after_call && !after_call(f)) return f;

        const int error = f.outcome.error;
        if (error == 0) {
            EXPECT_EQ(pos, offered) << "a successful call consumes all its input";
            if (offered == len) break;
            // The sum cannot wrap even for kEverything, which is half of SIZE_MAX; min then cuts
            // it to len.
            offered = std::min(len, offered + schedule.chunk());
            room = schedule.room();
        } else if (error == E2BIG) {
            room = room_after_no_room(room, schedule.room(), progressed);
        } else if (error == EINVAL && offered < len) {
            // pos stays before the incomplete tail, so the next call sees it again with new bytes
            // behind it: with pos 2, offered 3 and a chunk of 4, bytes 2 to 6 go in.
            offered = std::min(len, offered + schedule.chunk());
            room = schedule.room();
        } else {
            break;  // EILSEQ or another error, or EINVAL at the end of all input
        }
    }
    // Reached after an error too, so output held back before the error is still collected.
    flush_all(conv, schedule, f);
    return f;
}

bool call_keeps_to_errors(const CallResult &call) {
    if (call.result == kFail) {
        const bool known = call.error == E2BIG || call.error == EINVAL || call.error == EILSEQ;
        EXPECT_TRUE(known) << "errno " << errno_name(call.error) << " of a failed call";
        return known;
    }
    EXPECT_EQ(call.error, 0) << "errno after a successful call";
    return call.error == 0;
}

void expect_same_conversion(const CallResult &chunked, const CallResult &whole) {
    EXPECT_EQ(chunked.consumed, whole.consumed) << "input consumed";
    EXPECT_EQ(errno_name(chunked.error), errno_name(whole.error));
    EXPECT_EQ(hex(chunked.output), hex(whole.output));
}

}  // namespace icvtest
