// SPDX-License-Identifier: MIT
#include "icvconv/stream_converter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "icv/icv_module.h"
#include "icvconv/edition_hint.h"
#include "icvconv/failure.h"

namespace icvconv {

namespace {

// No character needs anywhere near this much room; beyond it something is
// wrong with the module.
constexpr size_t kMaxBuffer = size_t{1} << 24;

constexpr size_t kFailed = static_cast<size_t>(-1);

}  // namespace

StreamConverter::StreamConverter(icv::Converter &conversion, NonIdenticalCheck *check,
                                 const CharacterNames &names, Output &output, IllegalPolicy policy,
                                 size_t input_buffer, size_t output_buffer, Progress &progress,
                                 std::string from_code, std::string to_code)
    : conversion_(conversion),
      check_(check),
      names_(names),
      output_(output),
      policy_(policy),
      progress_(progress),
      from_code_(std::move(from_code)),
      to_code_(std::move(to_code)),
      in_(input_buffer),
      out_(output_buffer) {}

uint64_t StreamConverter::convert(int fd, const std::string &name) {
    base_offset_ = 0;
    input_start_.clear();
    size_t carry = 0;
    for (;;) {
        if (carry == in_.size()) {
            // One incomplete character fills the whole buffer.
            if (in_.size() >= kMaxBuffer) throw Failure(name + ": character too long");
            in_.resize(in_.size() * 2);
        }
        size_t want = in_.size() - carry;
        ssize_t n = read(fd, in_.data() + carry, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure("read error on " + errno_message(name, errno));
        }
        if (n == 0) break;
        // The first bytes, where a byte-order mark would be.
        if (base_offset_ == 0 && input_start_.size() < 4)
            input_start_.append(
                in_.data() + input_start_.size(),
                std::min<size_t>(4, carry + static_cast<size_t>(n)) - input_start_.size());
        progress_.advance(static_cast<uint64_t>(n));
        carry = convert_buffer(carry + static_cast<size_t>(n), name);
        // A pipe or a terminal delivers what it has: pass it on at once.
        if (static_cast<size_t>(n) < want) drain();
    }
    finish(carry, name);
    drain();
    if (check_ == nullptr) return std::exchange(lead_count_, 0);
    return check_->take_count();
}

size_t StreamConverter::convert_buffer(size_t len, const std::string &name) {
    const char *in = in_.data();
    size_t left = len;
    while (left > 0) {
        const char *start = in;
        const size_t out_start = out_len_;
        char *out = out_.data() + out_len_;
        size_t room = out_.size() - out_len_;
        size_t before = left;
        icv::Result result = conversion_.convert({in, left}, {out, room});
        in += result.read;
        left -= result.read;
        room -= result.written;
        size_t r = result.ok() ? result.count : kFailed;
        int err = result.error;
        out_len_ = out_.size() - room;
        check_call(start, in, out_start, r, name);
        if (r != kFailed) {
            if (left == before) throw Failure(name + ": conversion stopped without progress");
            continue;
        }
        if (err == E2BIG) {
            make_room();
        } else if (err == EINVAL) {
            break;  // an incomplete character: carried into the next read
        } else if (err == EILSEQ) {
            drain();
            uint64_t position = base_offset_ + static_cast<uint64_t>(in - in_.data());
            const std::string hint = illegal_input_hint(from_code_, in, left);
            throw Failure(name + ": illegal input sequence at position " +
                          std::to_string(position) + (hint.empty() ? "" : " (" + hint + ")"));
        } else {
            drain();
            throw Failure(errno_message(name, err));
        }
    }
    size_t consumed = static_cast<size_t>(in - in_.data());
    left = len - consumed;
    if (left > 0) std::memmove(in_.data(), in, left);
    base_offset_ += consumed;
    return left;
}

void StreamConverter::check_call(const char *start, const char *end, size_t out_start,
                                 size_t result, const std::string &name) {
    std::optional<size_t> count;
    if (result != kFailed) count = result;
    if (check_ == nullptr) {
        // The target holds every character of the source: nothing to find.
        lead_count_ += count.value_or(0);
        return;
    }
    const size_t len = static_cast<size_t>(end - start);
    std::optional<NonIdenticalCheck::Found> found =
        check_->follow(start, len, out_len_ - out_start, count);
    if (!found) return;
    // Only what came before the character is written.
    out_len_ = out_start;
    if (out_len_ + found->before.size() > out_.size()) out_.resize(out_len_ + found->before.size());
    std::memcpy(out_.data() + out_len_, found->before.data(), found->before.size());
    out_len_ += found->before.size();
    drain();
    const uint64_t at = base_offset_ + static_cast<uint64_t>(start - in_.data());
    if (!found->exact)
        throw Failure(name + ": cannot convert a character between positions " +
                      std::to_string(at) + " and " + std::to_string(at + len));
    const std::string_view character(start + found->offset, found->length);
    throw Failure(name + ": cannot convert " + names_.describe(character, input_start_) +
                  " at position " + std::to_string(at + found->offset) +
                  unmappable_hint(character));
}

// " (U+20000 needs GB18030-2022)" for a character beyond the BMP that the
// 2000 edition cannot hold; "" otherwise.
std::string StreamConverter::unmappable_hint(std::string_view character) const {
    if (to_code_ != "GB18030") return "";
    const std::optional<uint32_t> cp = names_.code_point(character, input_start_);
    const std::string hint = cp ? gb18030_2022_hint(*cp) : "";
    return hint.empty() ? "" : " (" + hint + ")";
}

void StreamConverter::finish(size_t carry, const std::string &name) {
    // First what the conversion holds (the start of an escape, say): it came
    // before the incomplete character, if there is one.
    flush_conversion(name);
    if (check_ != nullptr) check_->end_of_input();
    if (carry == 0) return;
    switch (policy_) {
    case IllegalPolicy::discard: break;  // dropped like any illegal input
    case IllegalPolicy::replace: replace_incomplete_tail(carry, name); break;
    case IllegalPolicy::stop:
    case IllegalPolicy::hex:
        // The module has no escape for a character cut by the end of the
        // input; say where it is.
        drain();
        throw Failure(name + ": incomplete character at end of input at position " +
                      std::to_string(base_offset_));
    }
}

void StreamConverter::flush_conversion(const std::string &name) {
    for (;;) {
        char *out = out_.data() + out_len_;
        size_t room = out_.size() - out_len_;
        icv::Result result = conversion_.flush({out, room});
        int err = result.error;
        out_len_ += result.written;
        if (result.ok()) return;
        if (err != E2BIG) {
            drain();
            throw Failure(errno_message(name, err));
        }
        make_room();
    }
}

// A one-shot conversion hands an incomplete last character to the replacement
// policy, which the streaming one cannot do: use it for the tail alone.
void StreamConverter::replace_incomplete_tail(size_t carry, const std::string &name) {
    for (;;) {
        icv::Result result = conversion_.convert_string(
            {in_.data(), carry}, {out_.data() + out_len_, out_.size() - out_len_},
            icv::Flags::illegal_replace);
        int err = result.error;
        if (result.ok()) {
            out_len_ += result.written;
            return;
        }
        if (err != E2BIG) {
            drain();
            throw Failure(name + ": incomplete character at end of input at position " +
                          std::to_string(base_offset_));
        }
        make_room();  // the one-shot call keeps nothing: start it again
    }
}

void StreamConverter::make_room() {
    if (out_len_ > 0) {
        drain();
        return;
    }
    if (out_.size() >= kMaxBuffer) throw Failure("output of one character too large");
    out_.resize(out_.size() * 2);
}

void StreamConverter::drain() {
    if (out_len_ == 0) return;
    output_.write(out_.data(), out_len_);
    out_len_ = 0;
}

}  // namespace icvconv
