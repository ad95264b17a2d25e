// SPDX-License-Identifier: MIT
// Derives the dense tables of GBK and GB2312 (encodings/gbk_gb2312_dense_tab.h)
// from their mappings, gbk_inc_to_ucs4 and gb2312_inc_to_ucs4, and writes
// them as one C++ source.  Run by the build:
//
//     derive_gbk_gb2312_dense OUTPUT.cpp
//
// Each table has an entry for every two-byte code of GB18030's form, at
// gbk_index_guess(lead, trail): the code point the mapping gives it, or 0
// where the code set has no such code.  Every value must be a code point of
// the BMP from U+0080 up, outside the surrogates, and the number of codes
// must be that of the code set's table of two-byte codes; on any failure
// nothing is written and the exit status is non-zero.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encodings/GB2312.h"
#include "encodings/GBK.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gbk_gb2312_dense_tab.h"
#include "tools/mapping_table_source.h"

namespace {

constexpr const char *kTool = "derive_gbk_gb2312_dense";

int fail(const std::string &message) { return table_source::fail(kTool, message); }

using table_source::hex;
using Mapping = int32_t (*)(uint32_t *, size_t *, uint32_t);

// The table of one code set, or an error message.
std::string derive(Mapping map, const uint64_t *set, const char *code_set,
                   std::vector<uint16_t> *table) {
    table->assign(GBK2_DENSE_TAB_LEN, 0);
    size_t codes = 0, set_codes = 0;
    for (unsigned lead = GB18030_LEAD_MIN; lead <= GB18030_LEAD_MAX; ++lead) {
        for (unsigned trail = GB18030_TRAIL_MIN; trail <= GB18030_TRAIL_MAX; ++trail) {
            if (trail == GB18030_TRAIL_GAP) continue;
            const uint32_t i = gbk_index_guess((unsigned char)lead, (unsigned char)trail);
            if (two_byte_set_has(set, (unsigned char)lead, (unsigned char)trail)) ++set_codes;
            uint32_t u = 0;
            size_t len = 0;
            if (map(&u, &len, lead << 8 | trail) != 4) continue;
            if (u < 0x80 || u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF))
                return std::string(code_set) + " maps " + hex(lead << 8 | trail) + " to " + hex(u) +
                       ", outside the BMP's characters of two-byte codes";
            (*table)[i] = static_cast<uint16_t>(u);
            ++codes;
        }
    }
    if (codes != set_codes)
        return std::string(code_set) + " maps " + std::to_string(codes) +
               " two-byte codes, its set holds " + std::to_string(set_codes);
    return "";
}

void write_table(std::FILE *out, const char *name, const std::vector<uint16_t> &table) {
    std::fprintf(out, "\nalignas(64) const uint16_t %s[GBK2_DENSE_TAB_LEN] = {\n", name);
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "0x%04X,%s", static_cast<unsigned>(table[i]),
                     i % 12 == 11 || i + 1 == table.size() ? "\n" : "");
    std::fputs("};\n", out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return fail("usage: derive_gbk_gb2312_dense OUTPUT.cpp");
    std::vector<uint16_t> gbk, gb2312;
    if (std::string e = derive(gbk_inc_to_ucs4, gbk_two_byte_set, "GBK", &gbk); !e.empty())
        return fail(e);
    if (std::string e = derive(gb2312_inc_to_ucs4, gb2312_two_byte_set, "GB2312", &gb2312);
        !e.empty())
        return fail(e);
    return table_source::write_source(kTool, argv[1], [&](std::FILE *out) {
        std::fputs(
            "// Generated at build time by tools/derive_gbk_gb2312_dense.cpp from the\n"
            "// mappings of GBK and GB2312; do not edit.\n"
            "#include \"encodings/gbk_gb2312_dense_tab.h\"\n",
            out);
        write_table(out, "gbk_dense_tab", gbk);
        write_table(out, "gb2312_dense_tab", gb2312);
    });
}
