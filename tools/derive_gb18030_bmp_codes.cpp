// SPDX-License-Identifier: MIT
// Derives the dense tables of BMP codes (encodings/gb18030_bmp_codes.h) of
// both GB18030 editions from their mappings, ucs4_to_gb18030_inc and
// ucs4_to_gb18030_2022_inc over the record tables, and writes each as a C++
// source of its own, so that an image converting to one edition links only
// its table.  Run by the build:
//
//     derive_gb18030_bmp_codes OUTPUT_2000.cpp OUTPUT_2022.cpp
//
// Every code point of U+0080-U+FFFF outside the surrogates must have a code
// of two or four bytes in both editions, and each 4096 code points' four-byte
// codes must span less than 0x8000 linear indexes; each entry is decoded
// again and compared with the mapping before anything is written.  On any
// failure nothing is written and the exit status is non-zero.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "encodings/GB18030-2022.h"
#include "encodings/GB18030.h"
#include "encodings/gb18030_bmp_codes.h"
#include "encodings/gb18030_four_byte.h"
#include "tools/mapping_table_source.h"

namespace {

constexpr const char *kTool = "derive_gb18030_bmp_codes";
constexpr uint32_t kBlocks = 0x10000 >> GB18030_BMP_BLOCK_SHIFT;

int fail(const std::string &message) { return table_source::fail(kTool, message); }

using table_source::hex;
using Mapping = int32_t (*)(uint32_t *, const uint32_t *, size_t);

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

struct Derived {
    std::vector<uint16_t> code;
    std::vector<uint32_t> base;
};

// The table of one edition, or an error message.
std::string derive(Mapping map, const char *edition, Derived *d) {
    std::vector<uint32_t> code_of(0x10000, 0);
    std::vector<uint32_t> base(kBlocks, UINT32_MAX);
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (is_surrogate(u)) continue;
        uint32_t code = 0;
        if (map(&code, &u, sizeof u) != 4)
            return std::string(edition) + " has no code for " + hex(u);
        code_of[u] = code;
        const bool two_byte = code >= 0x8140 && code <= 0xFEFE;
        const bool four_byte = code >= 0x81308130u && code <= 0x8431A439u;
        if (!two_byte && !four_byte)
            return std::string(edition) + " maps " + hex(u) + " to " + hex(code) +
                   ", neither a two-byte code nor a four-byte code of the BMP";
        if (four_byte) {
            uint32_t &b = base[u >> GB18030_BMP_BLOCK_SHIFT];
            b = std::min(b, gb4_linear_index(code));
        }
    }
    d->code.assign(GB18030_BMP_CODES_LEN, static_cast<uint16_t>(GB18030_BMP_CODE_NONE));
    d->base.assign(kBlocks, 0);
    for (uint32_t b = 0; b < kBlocks; ++b)
        if (base[b] != UINT32_MAX) d->base[b] = base[b];
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (is_surrogate(u)) continue;
        const uint32_t code = code_of[u];
        uint32_t v = code;
        if (code > 0xFFFF) {
            v = gb4_linear_index(code) - d->base[u >> GB18030_BMP_BLOCK_SHIFT];
            if (v >= GB18030_BMP_TWO_BYTE_MIN)
                return std::string(edition) + ": the four-byte codes of block " +
                       hex(u >> GB18030_BMP_BLOCK_SHIFT) + " span 0x8000 or more indexes";
        }
        d->code[u] = static_cast<uint16_t>(v);
    }
    // The kernels take the code points of two-byte codes by their entries
    // alone; these three some source reads otherwise.
    for (uint32_t u : {0xFEFFu, 0xFFFEu, 0xFFFFu})
        if (code_of[u] <= 0xFFFF)
            return std::string(edition) + " gives " + hex(u) + " a two-byte code";
    // Read back as the loops read it.
    const auto check = std::make_unique<gb18030_bmp_codes>();
    std::copy(d->code.begin(), d->code.end(), check->code);
    std::copy(d->base.begin(), d->base.end(), check->four_byte_base);
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (is_surrogate(u)) continue;
        unsigned char mb[4];
        const size_t len = gb18030_store_bmp_code(*check, u, check->code[u], mb);
        uint32_t code = 0;
        for (size_t i = 0; i < len; ++i) code = code << 8 | mb[i];
        if (code != code_of[u])
            return std::string(edition) + ": the entry of " + hex(u) + " gives " + hex(code) +
                   ", not " + hex(code_of[u]);
    }
    return "";
}

int write(const std::string &path, const char *name, const Derived &d) {
    return table_source::write_source(kTool, path, [&](std::FILE *out) {
        std::fputs(
            "// Generated at build time by tools/derive_gb18030_bmp_codes.cpp from the\n"
            "// GB18030 mappings; do not edit.\n"
            "#include \"encodings/gb18030_bmp_codes.h\"\n",
            out);
        std::fprintf(out, "\nalignas(64) const gb18030_bmp_codes %s = {\n{\n", name);
        for (size_t i = 0; i < d.code.size(); ++i)
            std::fprintf(out, "0x%04X,%s", static_cast<unsigned>(d.code[i]),
                         i % 12 == 11 || i + 1 == d.code.size() ? "\n" : "");
        std::fputs("},\n{", out);
        for (size_t b = 0; b < d.base.size(); ++b)
            std::fprintf(out, "%u%s", static_cast<unsigned>(d.base[b]),
                         b + 1 == d.base.size() ? "" : ", ");
        std::fputs("}};\n", out);
    });
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return fail("usage: derive_gb18030_bmp_codes OUTPUT_2000.cpp OUTPUT_2022.cpp");
    Derived d2000, d2022;
    if (std::string e = derive(ucs4_to_gb18030_inc, "GB18030", &d2000); !e.empty()) return fail(e);
    if (std::string e = derive(ucs4_to_gb18030_2022_inc, "GB18030-2022", &d2022); !e.empty())
        return fail(e);
    if (int status = write(argv[1], "gb18030_bmp_codes_2000", d2000); status != 0) return status;
    return write(argv[2], "gb18030_bmp_codes_2022", d2022);
}
