// SPDX-License-Identifier: MIT
// Derives the four-byte GB18030 table, the Unicode-keyed inverse table and
// the dense two-byte table from the two-byte table, and writes them as one
// C++ source.  Run by the build:
//
//     derive_gb18030_tables OUTPUT.cpp UNICODE_DENSE_OUTPUT.cpp
//
// The second file holds the dense table only the pair loops to the Unicode
// forms use, so that a module linking the first does not carry it.
// The four-byte codes 0x81308130-0x8431A439, in linear-index order, take the
// code points of U+0080-U+FFFF that are neither surrogates nor values of the
// two-byte table, in ascending order.  The inverse holds every record of both
// forward tables with key and value swapped, sorted by code point.  The output
// is checked before it is written; on any failure nothing is written and the
// exit status is non-zero.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_four_byte.h"
#include "encodings/gb18030_tables.h"
#include "tools/mapping_table_source.h"

namespace {

constexpr uint32_t kBmpEnd = 0x10000;

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

int fail(const std::string &message) {
    return table_source::fail("derive_gb18030_tables", message);
}

using table_source::first_unordered;
using table_source::hex;

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return fail("usage: derive_gb18030_tables OUTPUT.cpp UNICODE_DENSE_OUTPUT.cpp");
    const std::string path = argv[1];
    const std::string unicode_dense_path = argv[2];

    // The two-byte table as the deriving rests on it: in order, BMP values
    // outside the surrogates, each taken once.
    std::vector<mapping_record> two(gbk_unicode_tab, gbk_unicode_tab + GBK_UNICODE_TAB_LEN);
    if (long i = first_unordered(two); i >= 0)
        return fail("gbk_unicode_tab is not strictly ascending at index " + std::to_string(i));
    std::vector<bool> taken(kBmpEnd, false);
    for (const mapping_record &r : two) {
        if (r.value < 0x80 || r.value >= kBmpEnd || is_surrogate(r.value))
            return fail("gbk_unicode_tab maps " + hex(r.key) + " to " + hex(r.value) +
                        ", outside U+0080-U+FFFF or a surrogate");
        if (taken[r.value]) return fail("gbk_unicode_tab maps two codes to " + hex(r.value));
        taken[r.value] = true;
    }

    // The dense table rests on the two-byte table being gapless in index order.
    std::vector<uint16_t> dense;
    dense.reserve(GBK2_DENSE_TAB_LEN);
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const uint32_t i = gbk_index_guess(static_cast<unsigned char>(lead),
                                               static_cast<unsigned char>(trail));
            if (i != dense.size() || i >= two.size() || two[i].key != (lead << 8 | trail))
                return fail("gbk_unicode_tab has no record for " + hex(lead << 8 | trail) +
                            " at its index");
            dense.push_back(static_cast<uint16_t>(two[i].value));
        }
    if (dense.size() != GBK_UNICODE_TAB_LEN)
        return fail("the two-byte codes number " + std::to_string(dense.size()));
    // Padding read by 32-bit gathers of the last value, never used.
    while (dense.size() < GBK2_DENSE_TAB_LEN) dense.push_back(0);

    std::vector<mapping_record> four;
    four.reserve(GBK4_UNICODE_TAB_LEN);
    for (uint32_t u = 0x80; u < kBmpEnd; ++u) {
        if (is_surrogate(u) || taken[u]) continue;
        four.push_back({gb4_code_of_linear_index(static_cast<uint32_t>(four.size())), u});
    }
    if (four.size() != GBK4_UNICODE_TAB_LEN)
        return fail("the four-byte rule yields " + std::to_string(four.size()) + " records, not " +
                    std::to_string(GBK4_UNICODE_TAB_LEN));
    if (four.back().key != 0x8431A439u)
        return fail("the last four-byte code is " + hex(four.back().key) + ", not 0x8431A439");
    if (long i = first_unordered(four); i >= 0)
        return fail("gbk4_unicode_tab is not strictly ascending at index " + std::to_string(i));

    // The inverse: both forward tables, keyed by code point.  Every slot of
    // U+0080-U+FFFF outside the surrogates must be filled exactly once.
    std::vector<mapping_record> by_code_point(kBmpEnd, mapping_record{0, 0});
    std::vector<bool> filled(kBmpEnd, false);
    for (const std::vector<mapping_record> *tab : {&two, &four}) {
        for (const mapping_record &r : *tab) {
            if (filled[r.value]) return fail("code point " + hex(r.value) + " mapped twice");
            filled[r.value] = true;
            by_code_point[r.value] = {r.value, r.key};
        }
    }
    std::vector<mapping_record> inverse;
    inverse.reserve(UNICODE_GBK_TAB_LEN);
    for (uint32_t u = 0x80; u < kBmpEnd; ++u) {
        if (is_surrogate(u)) continue;
        if (!filled[u]) return fail("code point " + hex(u) + " has no GB18030 code");
        inverse.push_back(by_code_point[u]);
    }
    if (inverse.size() != UNICODE_GBK_TAB_LEN)
        return fail("unicode_gbk_tab has " + std::to_string(inverse.size()) + " records, not " +
                    std::to_string(UNICODE_GBK_TAB_LEN));
    if (long i = first_unordered(inverse); i >= 0)
        return fail("unicode_gbk_tab is not strictly ascending at index " + std::to_string(i));

    auto write_u16 = [](std::FILE *out, const char *name, const char *len,
                        const std::vector<uint16_t> &values) {
        std::fprintf(out, "\nalignas(64) const uint16_t %s[%s] = {\n", name, len);
        for (size_t i = 0; i < values.size(); ++i)
            std::fprintf(out, "0x%04X,%s", static_cast<unsigned>(values[i]),
                         i % 12 == 11 || i + 1 == values.size() ? "\n" : "");
        std::fputs("};\n", out);
    };
    std::vector<uint16_t> dense_four;
    dense_four.reserve(four.size());
    for (const mapping_record &r : four) dense_four.push_back(static_cast<uint16_t>(r.value));

    const int status =
        table_source::write_source("derive_gb18030_tables", path, [&](std::FILE *out) {
            std::fputs(
                "// Generated at build time by tools/derive_gb18030_tables.cpp from\n"
                "// gbk_unicode_tab; do not edit.\n"
                "#include \"encodings/gb18030_tables.h\"\n"
                "#include \"generic_iconv/generic_iconv.h\"\n",
                out);
            const char *linkage = "extern \"C\" ICV_EXPORT";
            table_source::write_table(out, "gbk4_unicode_tab", "GBK4_UNICODE_TAB_LEN", four,
                                      linkage);
            table_source::write_table(out, "unicode_gbk_tab", "UNICODE_GBK_TAB_LEN", inverse,
                                      linkage);
            std::fputs("\n#include \"encodings/gb18030_dense_tab.h\"\n", out);
            write_u16(out, "gbk2_dense_tab", "GBK2_DENSE_TAB_LEN", dense);
        });
    if (status != 0) return status;
    return table_source::write_source(
        "derive_gb18030_tables", unicode_dense_path, [&](std::FILE *out) {
            std::fputs(
                "// Generated at build time by tools/derive_gb18030_tables.cpp from\n"
                "// gbk_unicode_tab; do not edit.\n"
                "#include \"encodings/gb18030_dense_tab.h\"\n",
                out);
            write_u16(out, "gbk4_dense_tab", "GBK4_UNICODE_TAB_LEN", dense_four);
        });
}
