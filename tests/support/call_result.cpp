// SPDX-License-Identifier: MIT
#include "call_result.h"

#include <cerrno>
#include <cstdio>

namespace icvtest {

// Renders a conversion outcome as text for failure messages. The stream operator goes through
// PrintTo, which names the error with errno_name and dumps the output as hex, so both ways of
// printing give the same text. An error without a case here comes out as its decimal number.
std::string errno_name(int error) {
    switch (error) {
    case 0: return "0";
    case E2BIG: return "E2BIG";
    case EINVAL: return "EINVAL";
    case EILSEQ: return "EILSEQ";
    case EBADF: return "EBADF";
    case ENOMEM: return "ENOMEM";
    case ENOTSUP: return "ENOTSUP";
    default: return std::to_string(error);
    }
}

void PrintTo(const CallResult &r, std::ostream *os) {
    // Long outputs are cut: the start is what tells where two outcomes part.
    constexpr size_t kShown = 256;
    *os << "result " << static_cast<long long>(r.result) << ", errno " << errno_name(r.error)
        << ", consumed " << r.consumed << ", output [";
    char byte[4];
    for (size_t i = 0; i < r.output.size() && i < kShown; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", r.output[i]);
        *os << (i ? " " : "") << byte;
    }
    // The count is of the whole output, not of the bytes left out.
    if (r.output.size() > kShown) *os << " ... " << r.output.size() << " bytes";
    *os << "]";
}

std::ostream &operator<<(std::ostream &os, const CallResult &r) {
    PrintTo(r, &os);
    return os;
}

}  // namespace icvtest
