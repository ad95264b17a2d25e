/* SPDX-License-Identifier: MIT */
// What one conversion call did, as the tests compare and print it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace icvtest {

using Bytes = std::vector<unsigned char>;

// The outcome of one conversion call (or of a whole feeding, see chunk_feeder.h).
struct CallResult {
    size_t result = 0;    // what the call returned
    int error = 0;        // errno after the call
    size_t consumed = 0;  // input bytes consumed
    Bytes output;         // bytes written

    bool operator==(const CallResult &) const = default;
};

// "E2BIG", "EINVAL", ... for the codes a conversion reports, the number otherwise.
std::string errno_name(int error);

// "result -1, errno E2BIG, consumed 3, output [00 00 00 41]": how gtest shows
// a CallResult in a failure message.
void PrintTo(const CallResult &r, std::ostream *os);
std::ostream &operator<<(std::ostream &os, const CallResult &r);

}  // namespace icvtest
