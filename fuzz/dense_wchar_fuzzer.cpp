// SPDX-License-Identifier: MIT
// The GB18030 locale's dense wide-character pair, and the engine reading and
// writing dense wide-character streams through the descriptor's wide slots.
//
// Every input runs three parts:
//  - __mbtowc_dense_gb18030 on the input's first bytes with every count up to
//    six, against the byte-class rules, and the round trip of what it gives;
//  - __wctomb_dense_gb18030 on wide characters taken from the input, against
//    the numbering, and the round trip of what it writes;
//  - a conversion of the rest of the input (iconv_driver.h layout) from the
//    dense form to UCS-4BE or from UCS-4BE to the dense form (first byte's
//    low bit), through the engine's general loop, against the model.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/iconv_driver.h"
#include "modules/GB18030%UCS-4BE/zh_CN.GB18030.h"

using namespace icvfuzz;

namespace {

[[noreturn]] void broken(const std::string &what) {
    Context c{"dense_wchar", "locale pair", 0, 0, ""};
    fail(c, what);
}

// What __mbtowc_dense_gb18030 must give for s[0..n).
struct MbExpect {
    int ret;
    bool eilseq;
    int32_t wc;
};

MbExpect expect_mbtowc(const unsigned char *s, size_t n) {
    if (n == 0) return {-1, false, 0};
    if (s[0] < 0x80) return {s[0] ? 1 : 0, false, s[0]};
    if (!gb_lead(s[0])) return {-1, true, 0};
    if (n == 1) return {-1, false, 0};
    if (gb_trail(s[1])) return {2, false, bytes_to_dense(s, 2)};
    if (!gb_digit(s[1])) return {-1, true, 0};
    if (n < 4) return {-1, false, 0};
    if (gb_lead(s[2]) && gb_digit(s[3])) return {4, false, bytes_to_dense(s, 4)};
    return {-1, true, 0};
}

void check_mbtowc(const unsigned char *data, size_t size) {
    for (size_t n = 0; n <= size && n <= 6; ++n) {
        InputCopy in(data, n);
        MbExpect e = expect_mbtowc(data, n);
        int32_t wc = -12345;
        errno = 4242;
        int ret = __mbtowc_dense_gb18030(nullptr, &wc, in.data(), n);
        int err = errno;
        std::string what =
            "__mbtowc_dense_gb18030(" + hex(data, n) + ", n " + std::to_string(n) + ")";
        if (ret != e.ret)
            broken(what + " gave " + std::to_string(ret) + ", want " + std::to_string(e.ret));
        if (err != (e.eilseq ? EILSEQ : 4242)) broken(what + " left errno " + std::to_string(err));
        if (ret >= 0 && wc != e.wc)
            broken(what + " stored " + std::to_string(wc) + ", want " + std::to_string(e.wc));
        errno = 4242;
        if (__mbtowc_dense_gb18030(nullptr, nullptr, in.data(), n) != e.ret)
            broken(what + " differs with a null pwc");
        if (ret < 0) continue;
        unsigned char back[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        int len = __wctomb_dense_gb18030(nullptr, reinterpret_cast<char *>(back), wc);
        int want_len = ret == 0 ? 1 : ret;
        if (len != want_len || std::memcmp(back, data, static_cast<size_t>(want_len)) != 0)
            broken(what +
                   " does not round-trip: " + hex(back, len > 0 ? static_cast<size_t>(len) : 0));
    }
    if (__mbtowc_dense_gb18030(nullptr, nullptr, nullptr, 4) != 0) broken("null s does not give 0");
}

void check_wctomb(int32_t wc) {
    unsigned char want[4];
    size_t want_len = dense_to_bytes(wc, want);
    GuardedOutput out(4);
    unsigned char *s = reinterpret_cast<unsigned char *>(out.begin());
    std::memset(s, 0xA5, 4);
    errno = 4242;
    int ret = __wctomb_dense_gb18030(nullptr, out.begin(), wc);
    std::string what = "__wctomb_dense_gb18030(" + std::to_string(wc) + ")";
    if (errno != 4242) broken(what + " changed errno");
    if (!out.guards_intact()) broken(what + " wrote outside its 4 bytes");
    if (want_len == 0) {
        if (ret != -1) broken(what + " gave " + std::to_string(ret) + ", want -1");
        for (int i = 0; i < 4; ++i)
            if (s[i] != 0xA5) broken(what + " failed but wrote");
        return;
    }
    if (ret != static_cast<int>(want_len) || std::memcmp(s, want, want_len) != 0)
        broken(what + " wrote " + hex(s, ret > 0 ? static_cast<size_t>(ret) : 0) + ", want " +
               hex(want, want_len));
    for (size_t i = want_len; i < 4; ++i)
        if (s[i] != 0xA5) broken(what + " wrote past its bytes");
    int32_t back = -1;
    InputCopy in(s, want_len);
    int n = __mbtowc_dense_gb18030(nullptr, &back, in.data(), want_len);
    if (n != (wc == 0 ? 0 : static_cast<int>(want_len)) || back != wc)
        broken(what + " does not round-trip");
    if (__wctomb_dense_gb18030(nullptr, nullptr, wc) != 0) broken("null s does not give 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_mbtowc(data, size);
    for (size_t i = 0; i + 4 <= size && i < 32; i += 4) {
        int32_t wc;
        std::memcpy(&wc, data + i, 4);
        check_wctomb(wc);
        // The same value folded into the valid range, and its neighbours.
        int32_t folded = static_cast<int32_t>(static_cast<uint32_t>(wc) % 1611800u);
        check_wctomb(folded);
        check_wctomb(folded - 1);
    }
    if (size < 1) return 0;
    static const Config from_dense{"dense_wchar", Side::gb18030_dense, Side::ucs4be};
    static const Config to_dense{"dense_wchar", Side::ucs4be, Side::gb18030_dense};
    run_iconv_input(data[0] & 1 ? to_dense : from_dense, data + 1, size - 1);
    return 0;
}
