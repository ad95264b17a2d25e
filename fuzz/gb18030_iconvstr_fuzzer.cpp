// SPDX-License-Identifier: MIT
// _icv_iconvstr, the one-shot conversion from GB18030 to UCS-4BE.
//
// Input layout: four bytes of the caller's flags word (low byte first, every
// bit passed, so the bits that must be dropped are exercised too), one byte
// choosing the output room (0-199 bytes, else ample), then the text.  The
// result, errno, both sizes and the bytes written are compared with the model;
// nothing may be written outside the room.
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

using namespace icvfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    uint32_t word = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                    uint32_t{data[3]} << 24;
    int32_t flags = static_cast<int32_t>(word);
    const unsigned char *text = data + 5;
    size_t len = size - 5;
    size_t room = data[4] < 200 ? data[4] : 24 * len + 64;

    Model model(Side::gb18030, Side::ucs4be);
    Outcome want = model.iconvstr(text, len, room, flags);

    Context c{"gb18030_iconvstr", "module entry points", word, 1,
              "_icv_iconvstr of " + std::to_string(len) + " bytes into " + std::to_string(room) +
                  ": " + hex(text, len, 32)};
    InputCopy in(text, len);
    GuardedOutput out(room);
    size_t inlen = len;
    size_t outlen = room;
    errno = 4242;
    Outcome got;
    got.result = _icv_iconvstr(in.data(), &inlen, out.begin(), &outlen, flags);
    got.error = errno;
    if (!out.guards_intact()) fail(c, "wrote outside the output room");
    if (inlen > len || outlen > room) fail(c, "a size grew");
    got.consumed = len - inlen;
    got.output.assign(out.begin(), out.begin() + (room - outlen));
    if (got.result == kFail && got.error != E2BIG && got.error != EINVAL && got.error != EILSEQ)
        fail(c, "failed with errno " + std::to_string(got.error));
    expect_same(c, got, want, true);
    return 0;
}
