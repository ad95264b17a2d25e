// SPDX-License-Identifier: MIT
#include "icvconv/non_identical_check.h"

#include <algorithm>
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

NonIdenticalCheck::NonIdenticalCheck(std::function<icv::Converter()> open, bool stop_at_first,
                                     bool keeps_state)
    : open_(std::move(open)), follower_(open_()), stop_at_first_(stop_at_first) {
    if (keeps_state) lagger_.emplace(open_());
}

std::optional<NonIdenticalCheck::Found> NonIdenticalCheck::follow(
    const char *in, size_t len, size_t lead_output, std::optional<size_t> lead_count) {
    const uint64_t lead_before = lead_written_;
    lead_written_ += lead_output;
    if (len == 0) return std::nullopt;
    // The follower writes what the lead has written ahead of it, and what the
    // lead wrote in this call.
    const size_t room = static_cast<size_t>(lead_written_ - follower_written_);
    if (stop_at_first_ && lead_count && *lead_count > 0)
        return replay_by_character(follower_, in, len, true,
                                   static_cast<size_t>(lead_before - follower_written_))
            .first;
    const std::optional<size_t> count = replay_whole(follower_, in, len, room, &follower_written_);
    if (!count) return recover(in, len, lead_before);
    count_ += *count;
    if (stop_at_first_ && *count > 0) return locate(in, len, *count, lead_before);
    if (lagger_) {
        const uint64_t lagger_room = lead_written_ - lagger_written_;
        if (!replay_whole(*lagger_, in, len, static_cast<size_t>(lagger_room), &lagger_written_))
            cannot_follow(EPROTO);  // its twin took the same bytes whole
    }
    return std::nullopt;
}

// The lead took the range's last bytes as illegal input only because it saw
// the bytes after them: a sequence cut short, which alone reads as the start
// of a character.  The follower stopped in front of them and did not say what
// it counted.  A conversion in the state before the range goes through it a
// character at a time and stops at those bytes, which hold no character.
std::optional<NonIdenticalCheck::Found> NonIdenticalCheck::recover(const char *in, size_t len,
                                                                   uint64_t lead_before) {
    CharacterScan scan;
    if (lagger_) {
        scan = replay_by_character(*lagger_, in, len, false,
                                   static_cast<size_t>(lead_before - lagger_written_));
        lagger_written_ += scan.output.size();
    } else {
        // Reading keeps no state here: a fresh conversion is in the state
        // that the lead had at the start of the range.
        icv::Converter fresh = open_();
        scan = replay_by_character(fresh, in, len, false, 0);
    }
    count_ += scan.count;
    if (stop_at_first_ && scan.first) return scan.first;
    return std::nullopt;
}

void NonIdenticalCheck::end_of_input() {
    lead_written_ = follower_written_ = lagger_written_ = 0;
    if (scratch_.size() < kCharacterRoom) scratch_.resize(kCharacterRoom);
    for (icv::Converter *c : {&follower_, lagger_ ? &*lagger_ : nullptr}) {
        if (c == nullptr) continue;
        for (;;) {
            icv::Result r = c->flush({scratch_.data(), scratch_.size()});
            if (r.ok()) break;
            if (r.error != E2BIG) cannot_follow(r.error);
            scratch_.resize(scratch_.size() * 2);
        }
    }
}

uint64_t NonIdenticalCheck::take_count() { return std::exchange(count_, 0); }

// One call, with room for all that the lead wrote for the same bytes.  It
// ends where the lead's call stopped, at a character boundary, so it
// succeeds, unless the range ends in a sequence cut short whose end the lead
// saw only in the bytes after it: then nullopt.
std::optional<size_t> NonIdenticalCheck::replay_whole(icv::Converter &conversion, const char *in,
                                                      size_t len, size_t room, uint64_t *written) {
    if (scratch_.size() < room + kCharacterRoom) scratch_.resize(room + kCharacterRoom);
    icv::Result r = conversion.convert({in, len}, {scratch_.data(), scratch_.size()});
    scratch_len_ = r.written;
    *written += scratch_len_;
    if (!r.ok() && r.error == EINVAL && r.read < len) return std::nullopt;
    if (!r.ok()) cannot_follow(r.error);
    if (r.read != len) cannot_follow(EPROTO);
    return r.count;
}

// Feeds the range one byte more at a time until a call consumes what it was
// given (a call that ends with EINVAL after consuming bytes has taken them
// into an escape it holds).
NonIdenticalCheck::CharacterScan NonIdenticalCheck::replay_by_character(icv::Converter &conversion,
                                                                        const char *in, size_t len,
                                                                        bool stop_at_first,
                                                                        size_t skip) {
    CharacterScan scan;
    char room[kCharacterRoom];
    size_t pos = 0;
    size_t take = 1;
    while (pos < len) {
        // Bytes that no call takes whole are a sequence cut short, which the
        // lead took as illegal input for what came after the range.
        if (pos + take > len) break;
        const char *p = in + pos;
        size_t left = take;
        char *out = room;
        size_t out_left = sizeof room;
        icv::Result result = conversion.convert({p, left}, {out, out_left});
        left -= result.read;
        out_left -= result.written;
        size_t r = result.ok() ? result.count : kFailed;
        int err = result.error;
        size_t consumed = take - left;
        scan.output.append(room, sizeof room - out_left);
        if (r == kFailed && err != EINVAL) cannot_follow(err);
        if (r != kFailed && r > 0) {
            scan.count += r;
            if (!scan.first) {
                // With the character dropped, the call wrote only what came
                // before it (characters of an escape it had held).
                scan.first = Found{true, pos, consumed,
                                   scan.output.substr(std::min(skip, scan.output.size()))};
                if (stop_at_first) return scan;
            }
        }
        if (consumed > 0) {
            pos += consumed;
            take = 1;
        } else {
            ++take;
        }
    }
    return scan;
}

// The follower has passed a range where it counted such characters.
NonIdenticalCheck::Found NonIdenticalCheck::locate(const char *in, size_t len, uint64_t count,
                                                   uint64_t lead_before) {
    if (lagger_) {
        CharacterScan scan = replay_by_character(
            *lagger_, in, len, true, static_cast<size_t>(lead_before - lagger_written_));
        if (!scan.first) cannot_follow(EPROTO);
        return *scan.first;
    }
    std::string expected(scratch_.data(), scratch_len_);
    icv::Converter fresh = open_();
    CharacterScan scan = replay_by_character(fresh, in, len, false, 0);
    if (scan.first && scan.count == count && scan.output == expected) return *scan.first;
    Found somewhere;
    somewhere.exact = false;
    somewhere.length = len;
    return somewhere;
}

}  // namespace icvconv
