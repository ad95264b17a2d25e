/* SPDX-License-Identifier: MIT */
// Finds the characters that a conversion converts non-identically (those the
// target code set cannot hold), exactly, whatever the buffers.
//
// A conversion call gives the count of such characters only when it
// succeeds.  A call that ends with E2BIG (output full) or EINVAL (input cut
// inside a character), as calls on a stream often do, gives no count.  So a
// second conversion of the same pair, the follower, replays every call of
// the converting one (the lead) right after it, on exactly the bytes that the
// call consumed: that input ends where the lead stopped, at a character
// boundary, and the follower's call succeeds with the count.  Only where the
// lead dropped a sequence cut short at the end of the range, having seen the
// byte after it, does the follower stop in front of it with EINVAL and no
// count; then a conversion in the state before the range replays it a
// character at a time (the lagger below, or a fresh conversion when no state
// is kept), up to those bytes, which as illegal input hold no character.  The follower
// has seen the same bytes before, so it is in the same state as the lead was,
// also for a stateful source (escapes held across calls while restoring,
// byte-order state).
//
// To say which character it was, a conversion in the state before the range
// replays it one character at a time: a call on the shortest input that it
// consumes whole converts exactly one character.  When the lead's own count
// says that the range holds such a character, the follower does that.  When
// only the follower's count says so, the follower has passed the range:
//  * while escapes are restored, a conversion may hold characters of an
//    escape from one range into the next, and a code set with a byte-order
//    mark keeps the order it read, so then a third conversion, the lagger,
//    replays each range only once the follower has been through it, and is
//    still in the state before the range;
//  * otherwise a fresh conversion does it, and its answer is taken when it
//    writes what the follower wrote for the range and counts as many (a
//    fresh state could differ, with a byte order of its own, say).
//
// A conversion that restores escapes may also write held escape characters
// as text once it sees that they start no escape, and it may see that in
// input it does not consume yet (the output filled first).  So a lead call
// can write text that the followers write only with their next range.  Both
// write the same text in the same order, so the followers keep count of the
// bytes written, and a replay that says what came before a character leaves
// out what the lead has written already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "icv/icv.hpp"

namespace icvconv {

class NonIdenticalCheck {
public:
    // The first character of a range that was converted non-identically.
    struct Found {
        bool exact = true;   // false: somewhere in the range, not known where
        size_t offset = 0;   // of its first byte in the range
        size_t length = 0;   // of its bytes
        std::string before;  // what the conversion writes for the range before it
    };

    // open: opens a conversion like the lead.  stop_at_first: the run ends
    // at the first such character (the conversions then drop it,
    // FLAG_NON_ID_DISCARD).  keeps_state: a fresh conversion is not in the
    // state of one that has converted text (escapes in the input are
    // restored, or a code set reads or writes a byte-order mark).
    NonIdenticalCheck(std::function<icv::Converter()> open, bool stop_at_first, bool keeps_state);

    // The lead's call consumed len bytes at in and wrote lead_output bytes;
    // lead_count is its result when it succeeded.  Adds the characters
    // converted non-identically to the count; with stop_at_first, returns the
    // first of them.  Throws Failure when a replay fails.
    std::optional<Found> follow(const char *in, size_t len, size_t lead_output,
                                std::optional<size_t> lead_count);

    // The end of one input: the followers are flushed and reset, as the lead is.
    void end_of_input();

    // The characters converted non-identically since the last call.
    uint64_t take_count();

private:
    struct CharacterScan {
        uint64_t count = 0;
        std::optional<Found> first;
        std::string output;
    };
    // Returns the count, or nullopt when the range ends in a sequence cut
    // short; adds the output's size to *written.
    std::optional<size_t> replay_whole(icv::Converter &conversion, const char *in, size_t len,
                                       size_t room, uint64_t *written);
    std::optional<Found> recover(const char *in, size_t len, uint64_t lead_before);
    // skip: bytes at the start of the output that the lead has written.
    CharacterScan replay_by_character(icv::Converter &conversion, const char *in, size_t len,
                                      bool stop_at_first, size_t skip);
    Found locate(const char *in, size_t len, uint64_t count, uint64_t lead_before);

    std::function<icv::Converter()> open_;
    icv::Converter follower_;
    std::optional<icv::Converter> lagger_;
    bool stop_at_first_;
    uint64_t count_ = 0;
    // Bytes written for the current input by the lead, the follower and the
    // lagger (whole replays).
    uint64_t lead_written_ = 0, follower_written_ = 0, lagger_written_ = 0;
    std::vector<char> scratch_;  // the followers' output, which is not used
    size_t scratch_len_ = 0;     // of the last whole replay
};

}  // namespace icvconv
