// Streams input through an open conversion in fixed buffers.
//
// Input is read into one buffer and converted into another; a full output
// buffer is written out and the conversion resumed, and an incomplete
// character at the end of a read is carried to the front of the buffer for
// the next one.  Memory stays the same whatever the size of the input: the
// buffers grow only when one character does not fit into them at all.
//
// Restoring escapes needs one more thing.  An escape may be cut between two
// calls only at a character boundary: a call whose input ends inside the
// character after "IL-" gives up the escape and writes it as text.  So when a
// framer is given (a second conversion of the same pair that discards illegal
// input), each read is first run through it to find where the last whole
// character ends, and only that much goes to the restoring conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/conversion.h"
#include "icvconv/options.h"
#include "icvconv/output.h"
#include "icvconv/progress.h"

namespace icvconv {

class StreamConverter {
  public:
    // framer: null, or as described above.
    StreamConverter(icv::Conversion &conversion, icv::Conversion *framer, Output &output,
                    IllegalPolicy policy, size_t input_buffer, size_t output_buffer,
                    Progress &progress);

    // Converts all that fd yields, then flushes the conversion, and writes
    // the result out.  name is used in messages.  Throws Failure; whatever
    // was converted before the failure has been written.
    void convert(int fd, const std::string &name);

  private:
    // Converts in_[0, len); returns the bytes left unconsumed (an
    // incomplete character at the end).
    size_t convert_buffer(size_t len, const std::string &name);
    // The end of one input: its incomplete last character, if any, and the
    // flush.
    void finish(size_t carry, const std::string &name);
    // The length of in_[0, len) up to the end of its last whole character.
    size_t whole_characters(size_t len, const std::string &name);
    void replace_incomplete_tail(size_t carry, const std::string &name);
    // Makes room after E2BIG: writes out what is buffered, or, when the
    // buffer is empty and still too small for one character, enlarges it.
    void make_room();
    void drain();

    icv::Conversion &conversion_;
    icv::Conversion *framer_;
    Output &output_;
    IllegalPolicy policy_;
    Progress &progress_;
    std::vector<char> in_;
    std::vector<char> out_;
    std::vector<char> scratch_;  // the framer's output, thrown away
    size_t out_len_ = 0;
    uint64_t base_offset_ = 0;  // offset in the input of in_[0]
};

}  // namespace icvconv
