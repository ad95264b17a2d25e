/* SPDX-License-Identifier: MIT */
// Streams input through an open conversion in fixed buffers.
//
// Input is read into one buffer and converted into another; a full output
// buffer is written out and the conversion resumed, and an incomplete
// character at the end of a read is carried to the front of the buffer for
// the next one.  Memory stays the same whatever the size of the input: the
// buffers grow only when one character does not fit into them at all.
//
// Every call of the conversion is checked for characters that the target
// cannot hold (non_identical_check.h): they are counted, or, under
// --unmappable=stop, the first of them ends the conversion like illegal
// input, after everything before it has been written.  Where the target
// holds every character of the source (host/codeset_repertoire.h) there is
// nothing to check, and the check, which costs a second conversion, is left
// out.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "icv/icv.hpp"
#include "icvconv/character_name.h"
#include "icvconv/non_identical_check.h"
#include "icvconv/options.h"
#include "icvconv/output.h"
#include "icvconv/progress.h"

namespace icvconv {

class StreamConverter {
public:
    // from_code and to_code: the canonical names of the code sets, for hints.
    // check: null where the target holds every character of the source.
    StreamConverter(icv::Converter &conversion, NonIdenticalCheck *check,
                    const CharacterNames &names, Output &output, IllegalPolicy policy,
                    size_t input_buffer, size_t output_buffer, Progress &progress,
                    std::string from_code, std::string to_code);

    // Converts all that fd yields, then flushes the conversion, and writes
    // the result out.  name is used in messages.  Returns the number of
    // characters that the target could not hold and that were replaced,
    // dropped or escaped.  Throws Failure; whatever was converted before the
    // failure has been written.
    uint64_t convert(int fd, const std::string &name);

private:
    // Converts in_[0, len); returns the bytes left unconsumed (an
    // incomplete character at the end).
    size_t convert_buffer(size_t len, const std::string &name);
    // Checks the call that consumed [start, end) of in_ and wrote out_ from
    // out_start on.  Throws at a character that the target cannot hold,
    // under --unmappable=stop.
    void check_call(const char *start, const char *end, size_t out_start, size_t result,
                    const std::string &name);
    // The end of one input: the flush, and its incomplete last character,
    // if any.
    void finish(size_t carry, const std::string &name);
    std::string unmappable_hint(std::string_view character) const;
    void flush_conversion(const std::string &name);
    void replace_incomplete_tail(size_t carry, const std::string &name);
    // Makes room after E2BIG: writes out what is buffered, or, when the
    // buffer is empty and still too small for one character, enlarges it.
    void make_room();
    void drain();

    icv::Converter &conversion_;
    NonIdenticalCheck *check_;
    uint64_t lead_count_ = 0;  // without a check: what the calls returned
    const CharacterNames &names_;
    Output &output_;
    IllegalPolicy policy_;
    Progress &progress_;
    std::string from_code_;
    std::string to_code_;
    // Written before they are read: new bytes are left uninitialised, so
    // that the large buffers cost only the pages a conversion touches.
    template <class T>
    struct UninitialisedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UninitialisedAllocator<U>;
        };
        template <class U>
        void construct(U *p) noexcept {
            ::new (static_cast<void *>(p)) U;
        }
        template <class U, class... Args>
        void construct(U *p, Args &&...args) {
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
        }
    };
    std::vector<char, UninitialisedAllocator<char>> in_;
    std::vector<char, UninitialisedAllocator<char>> out_;
    size_t out_len_ = 0;
    uint64_t base_offset_ = 0;  // offset in the input of in_[0]
    std::string input_start_;   // the input's first bytes (up to four)
};

}  // namespace icvconv
