#include "icvconv/non_identical_check.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "icvconv/failure.h"

namespace icvconv {

namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

// Output room for one character replayed alone: far more than any character
// and the escape characters held before it can need.
constexpr size_t kCharacterRoom = 4096;

[[noreturn]] void cannot_follow(int err) {
    throw Failure(std::string("the check for characters the target cannot hold failed: ") +
                  std::strerror(err));
}

}  // namespace

NonIdenticalCheck::NonIdenticalCheck(icv::Conversion follower,
                                     std::function<icv::Conversion()> open_fresh,
                                     bool stop_at_first, bool restoring)
    : follower_(std::move(follower)), open_fresh_(std::move(open_fresh)),
      stop_at_first_(stop_at_first), restoring_(restoring) {}

std::optional<NonIdenticalCheck::Found> NonIdenticalCheck::follow(const char *in, size_t len,
                                                                  size_t lead_output,
                                                                  std::optional<size_t> lead_count) {
    if (len == 0) return std::nullopt;
    const bool known_positive = lead_count && *lead_count > 0;
    if ((stop_at_first_ && known_positive) || holding_) {
        CharacterScan scan = replay_by_character(follower_, in, len, stop_at_first_);
        count_ += scan.count;
        holding_ = scan.holding;
        return scan.first;
    }
    if (std::optional<size_t> count = replay_whole(in, len, lead_output)) {
        count_ += *count;
        if (stop_at_first_ && *count > 0) return replay_with_fresh_conversion(in, len, *count);
        return std::nullopt;
    }
    // Restoring escapes, the lead stopped inside one that the follower now
    // holds as well; the follower's call gave no count.
    if (!restoring_ || errno != EINVAL) cannot_follow(errno);
    holding_ = true;
    return replay_with_fresh_conversion(in, len, std::nullopt);
}

void NonIdenticalCheck::end_of_input() {
    holding_ = false;
    if (scratch_.size() < kCharacterRoom) scratch_.resize(kCharacterRoom);
    for (;;) {
        char *out = scratch_.data();
        size_t room = scratch_.size();
        if (follower_.flush(&out, &room) != kFailed) return;
        if (errno != E2BIG) cannot_follow(errno);
        scratch_.resize(scratch_.size() * 2);
    }
}

uint64_t NonIdenticalCheck::take_count() { return std::exchange(count_, 0); }

// One call, with room for all that the lead wrote for the same bytes.
std::optional<size_t> NonIdenticalCheck::replay_whole(const char *in, size_t len, size_t room) {
    if (scratch_.size() < room + kCharacterRoom) scratch_.resize(room + kCharacterRoom);
    const char *p = in;
    size_t left = len;
    char *out = scratch_.data();
    size_t out_left = scratch_.size();
    size_t r = follower_.convert(&p, &left, &out, &out_left);
    scratch_len_ = scratch_.size() - out_left;
    if (r == kFailed) return std::nullopt;
    if (left != 0) {
        errno = EPROTO;
        return std::nullopt;
    }
    return r;
}

// Feeds the range one byte more at a time until a call consumes what it was
// given; a call that ends with EINVAL after consuming bytes has only taken
// them into an escape it holds.
NonIdenticalCheck::CharacterScan NonIdenticalCheck::replay_by_character(icv::Conversion &conversion,
                                                                        const char *in, size_t len,
                                                                        bool stop_at_first) {
    CharacterScan scan;
    char room[kCharacterRoom];
    size_t pos = 0;
    size_t take = 1;
    while (pos < len) {
        // The range ends at a character boundary, so the last character fits.
        if (pos + take > len) cannot_follow(EPROTO);
        const char *p = in + pos;
        size_t left = take;
        char *out = room;
        size_t out_left = sizeof room;
        size_t r = conversion.convert(&p, &left, &out, &out_left);
        int err = errno;
        size_t consumed = take - left;
        scan.output.append(room, sizeof room - out_left);
        if (r == kFailed && err != EINVAL) cannot_follow(err);
        if (r != kFailed && r > 0) {
            scan.count += r;
            if (!scan.first) {
                // With the character dropped, the call wrote only what came
                // before it (characters of an escape it had held).
                scan.first = Found{true, pos, consumed, scan.output};
                if (stop_at_first) return scan;
            }
        }
        // A call that succeeds holds nothing; one that ends inside an escape
        // holds what it took, and what it held before.
        scan.holding = r == kFailed && (consumed > 0 || scan.holding);
        if (consumed > 0) {
            pos += consumed;
            take = 1;
        } else {
            ++take;
        }
    }
    return scan;
}

// The follower knows the count only after converting the range, or not at
// all: a fresh conversion replays the range character by character.  Its
// state may differ from the follower's, so its answer is taken only when it
// writes what the follower wrote (and counts as many, when that is known).
std::optional<NonIdenticalCheck::Found> NonIdenticalCheck::replay_with_fresh_conversion(
    const char *in, size_t len, std::optional<uint64_t> count) {
    std::string expected(scratch_.data(), scratch_len_);
    icv::Conversion fresh = open_fresh_();
    CharacterScan scan = replay_by_character(fresh, in, len, false);
    const bool agrees = scan.output == expected && (!count || scan.count == *count);
    if (!agrees) {
        if (!stop_at_first_)
            throw Failure("cannot count the characters that the target cannot hold");
        Found somewhere;
        somewhere.exact = false;
        somewhere.length = len;
        return somewhere;
    }
    if (!count) count_ += scan.count;
    if (stop_at_first_) return scan.first;
    return std::nullopt;
}

}  // namespace icvconv
