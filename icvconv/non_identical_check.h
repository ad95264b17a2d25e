// Finds the characters that a conversion converts non-identically (those the
// target code set cannot hold), exactly, whatever the buffers.
//
// A conversion call gives the count of such characters only when it
// succeeds.  A call that ends with E2BIG (output full) or EINVAL (input cut
// inside a character), as calls on a stream often do, gives no count.  So a
// second conversion of the same pair, the follower, replays every call of
// the converting one (the lead) right after it, on exactly the bytes that the
// call consumed: that input ends where the lead stopped, at a character
// boundary, and the follower's call succeeds with the count.  The follower
// has seen the same bytes before, so it is in the same state as the lead was,
// also for a stateful source (escapes held across calls while restoring,
// byte-order state).
//
// To say which character it was, a range is replayed one character at a
// time: a call on the shortest input that it consumes whole converts exactly
// one character.  The follower does that when the lead's count says that the
// range holds such a character (then the run stops there), and for a range
// that starts inside an escape the follower holds.  Two cases remain where
// the count is known only after the follower has passed the range: the lead
// gave no count and the follower's count is not 0, or the follower's call
// ended inside an escape it now holds (while restoring escapes) and gave no
// count.  Then a fresh conversion replays the range character by character;
// its answer is taken when it writes what the follower wrote for the range
// (a fresh state could differ, with a byte order of its own, say).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/conversion.h"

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

    // follower: a conversion opened like the lead.  open_fresh: opens another
    // one.  stop_at_first: the run ends at the first such character (then the
    // conversions drop it, FLAG_NON_ID_DISCARD).  restoring: escapes in the
    // input are restored.
    NonIdenticalCheck(icv::Conversion follower, std::function<icv::Conversion()> open_fresh,
                      bool stop_at_first, bool restoring);

    // The lead's call consumed len bytes at in and wrote lead_output bytes;
    // lead_count is its result when it succeeded.  Adds the characters
    // converted non-identically to the count; with stop_at_first, returns the
    // first of them.  Throws Failure when the follower cannot replay the call.
    std::optional<Found> follow(const char *in, size_t len, size_t lead_output,
                                std::optional<size_t> lead_count);

    // The end of one input: the follower is flushed and reset, as the lead is.
    void end_of_input();

    // The characters converted non-identically since the last call.
    uint64_t take_count();

  private:
    struct CharacterScan {
        uint64_t count = 0;
        std::optional<Found> first;
        std::string output;
        bool holding = false;  // the last call took bytes into an escape
    };
    std::optional<size_t> replay_whole(const char *in, size_t len, size_t room);
    CharacterScan replay_by_character(icv::Conversion &conversion, const char *in, size_t len,
                                      bool stop_at_first);
    // count: what the follower's whole replay gave, if anything.
    std::optional<Found> replay_with_fresh_conversion(const char *in, size_t len,
                                                      std::optional<uint64_t> count);

    icv::Conversion follower_;
    std::function<icv::Conversion()> open_fresh_;
    bool stop_at_first_;
    bool restoring_;
    uint64_t count_ = 0;
    bool holding_ = false;       // the follower holds characters of an escape
    std::vector<char> scratch_;  // the follower's output, which is not used
    size_t scratch_len_ = 0;     // of the last whole replay
};

}  // namespace icvconv
