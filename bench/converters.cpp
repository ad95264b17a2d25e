// SPDX-License-Identifier: MIT
#include "bench/converters.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "bench/paired_rounds.h"

namespace bench {

// Testing for the file first keeps a missing module, which the caller may skip, apart from one
// that is there but broken. RTLD_NOW resolves every symbol here, so a missing one shows up now and
// not during a measurement.
std::optional<Module> find_module(const std::string &dir, const std::string &from,
                                  const std::string &to) {
    Module m{};
    m.file = from + "@" + to + ".so";
    const std::string path = dir + "/" + m.file;
    if (access(path.c_str(), F_OK) != 0) return std::nullopt;
    // Kept loaded for the rest of the run.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr || !icv_find_entry_points(h, &m)) die("cannot load " + path);
    return m;
}

std::string libc_name(const std::string &codeset) {
    return codeset == "GB18030-2022" ? "GB18030" : codeset;
}

// Keeps a reference to the module, which must outlive the conversion.
ModuleConversion::ModuleConversion(const Module &m, int32_t flags)
    : m_(m), cd_(flags == 0 ? m.open() : m.open_attr(flags, nullptr)) {
    if (cd_ == ICV_HANDLE_FAILED) die("cannot open " + m.file);
}

ModuleConversion::~ModuleConversion() { m_.close(cd_); }

long ModuleConversion::run(const std::string &in, size_t window, char *out, size_t cap) const {
    const char *ip = in.data();
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = m_.iconv(cd_, &ip, &il, &op, &ol);
        // In window mode EINVAL means a character cut by the window's end. It is accepted only if
        // some input was consumed; otherwise the same bytes would be offered forever. A cut
        // character at the very end therefore fails on the next round, when nothing is consumed.
        if (r == (size_t)-1 && !(errno == EINVAL && window != 0 && il < w)) return -1;
        total -= w - il;
    }
    // The flush passes the address of a zero count along with the null input.
    size_t zero = 0;
    if (m_.iconv(cd_, nullptr, &zero, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

LibcConversion::LibcConversion(const std::string &to, const std::string &from)
    : cd_(iconv_open(libc_name(to).c_str(), libc_name(from).c_str())) {
    if (cd_ == (iconv_t)-1) die("the C library has no conversion " + from + " -> " + to);
}

LibcConversion::~LibcConversion() { iconv_close(cd_); }

long LibcConversion::run(const std::string &in, size_t window, char *out, size_t cap) const {
    // iconv(3) takes a pointer to non-const input but does not write through it.
    char *ip = const_cast<char *>(in.data());
    size_t total = in.size();
    char *op = out;
    size_t ol = cap;
    while (total != 0) {
        const size_t w = window == 0 ? total : std::min(window, total);
        size_t il = w;
        const size_t r = iconv(cd_, &ip, &il, &op, &ol);
        if (r == (size_t)-1 && !(errno == EINVAL && window != 0 && il < w)) return -1;
        total -= w - il;
    }
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == (size_t)-1) return -1;
    return (long)(cap - ol);
}

std::string libc_convert(const std::string &to, const std::string &from, const std::string &in) {
    LibcConversion c(to, from);
    // Four bytes per input byte cover ASCII turned into UTF-32; the 64 extra leave room for a
    // byte-order mark.
    std::vector<char> out(4 * in.size() + 64);
    const long n = c.run(in, 0, out.data(), out.size());
    if (n < 0) die("the C library cannot convert the input from " + from + " to " + to);
    return std::string(out.data(), (size_t)n);
}

bool same_text(const std::string &to, const std::string &a, const std::string &b) {
    if (a == b) return true;
    // In the other code sets different bytes count as different text. Here both sides are decoded
    // to UTF-8, which removes the byte order from the comparison.
    if (to != "UTF-16" && to != "UTF-32") return false;
    return libc_convert("UTF-8", to, a) == libc_convert("UTF-8", to, b);
}

}  // namespace bench
