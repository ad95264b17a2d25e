// SPDX-License-Identifier: MIT
// Derives the tables of the 2022 GB18030 mapping's differences from the 2000
// tables and the list of changed two-byte codes, and writes them as one C++
// source; and the 2022 edition's dense tables (gb18030_2022_dense_tab.h), the
// 2000 edition's with the differences laid over them, as another.  Run by the
// build:
//
//     derive_gb18030_2022_tables OUTPUT.cpp DENSE_OUTPUT.cpp
//
// Each listed two-byte code takes its new character from the four-byte code
// that held it in the 2000 tables, and that four-byte code takes the
// private-use value the two-byte code gave up.  The list and the result are
// checked before anything is written; on any failure nothing is written and
// the exit status is non-zero.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encodings/GB18030.h"
#include "encodings/gb18030_2022_changes.h"
#include "encodings/gb18030_2022_dense_tab.h"
#include "encodings/gb18030_2022_tables.h"
#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_tables.h"
#include "tools/mapping_table_source.h"

namespace {

constexpr const char *kTool = "derive_gb18030_2022_tables";

int fail(const std::string &message) { return table_source::fail(kTool, message); }

using table_source::first_unordered;
using table_source::hex;

bool is_private_use(uint32_t u) { return u >= 0xE000 && u <= 0xF8FF; }

// The record of key in a 2000 table, or null.
const mapping_record *find(const mapping_record *tab, int32_t len, uint32_t key) {
    const mapping_record *end = tab + len;
    const mapping_record *r = std::lower_bound(
        tab, end, key, [](const mapping_record &rec, uint32_t k) { return rec.key < k; });
    return r != end && r->key == key ? r : nullptr;
}

bool by_key(const mapping_record &a, const mapping_record &b) { return a.key < b.key; }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return fail("usage: derive_gb18030_2022_tables OUTPUT.cpp DENSE_OUTPUT.cpp");
    const std::string path = argv[1];
    const std::string dense_path = argv[2];

    std::vector<mapping_record> by_code, by_code_point;
    for (const gb18030_edition_change &change : gb18030_2022_changes) {
        const uint32_t two = change.two_byte_code, u = change.code_point;
        const mapping_record *given_up = find(gbk_unicode_tab, GBK_UNICODE_TAB_LEN, two);
        if (!given_up) return fail(hex(two) + " is not a two-byte code");
        if (!is_private_use(given_up->value))
            return fail(hex(two) + " holds " + hex(given_up->value) + ", not a private-use value");
        const mapping_record *holder = find(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, u);
        if (!holder || is_private_use(u))
            return fail(hex(u) + " is no BMP character of the 2000 tables");
        const uint32_t four = holder->value;
        if ((four & 0xFFFF0000u) == 0)
            return fail(hex(u) + " is held by the two-byte code " + hex(four) +
                        ", not by a four-byte code");

        by_code.push_back({two, u});
        by_code.push_back({four, given_up->value});
        by_code_point.push_back({u, two});
        by_code_point.push_back({given_up->value, four});
    }
    std::sort(by_code.begin(), by_code.end(), by_key);
    std::sort(by_code_point.begin(), by_code_point.end(), by_key);

    if (by_code.size() != GB18030_2022_CHANGES_TAB_LEN)
        return fail("the list yields " + std::to_string(by_code.size()) + " records, not " +
                    std::to_string(GB18030_2022_CHANGES_TAB_LEN));
    if (long i = first_unordered(by_code); i >= 0)
        return fail("code " + hex(by_code[static_cast<size_t>(i)].key) + " is changed twice");
    if (long i = first_unordered(by_code_point); i >= 0)
        return fail("code point " + hex(by_code_point[static_cast<size_t>(i)].key) +
                    " is changed twice");

    // The dense tables: the 2000 edition's with each pair of codes that trade
    // values traded.
    std::vector<uint16_t> two(gbk2_dense_tab, gbk2_dense_tab + GBK2_DENSE_TAB_LEN);
    std::vector<uint16_t> four(gbk4_dense_tab, gbk4_dense_tab + GBK4_UNICODE_TAB_LEN);
    for (const mapping_record &r : by_code) {
        if (r.value > 0xFFFF) return fail(hex(r.value) + " is beyond the BMP");
        uint32_t index;
        if ((r.key & 0xFFFF0000u) == 0) {
            index = gbk_index_guess(static_cast<unsigned char>(r.key >> 8),
                                    static_cast<unsigned char>(r.key));
            two[index] = static_cast<uint16_t>(r.value);
        } else {
            index = gb4_linear_index(r.key);
            if (index >= four.size()) return fail(hex(r.key) + " is beyond the four-byte table");
            four[index] = static_cast<uint16_t>(r.value);
        }
    }
    auto write_u16 = [](std::FILE *out, const char *name, const char *len,
                        const std::vector<uint16_t> &values) {
        std::fprintf(out, "\nalignas(64) const uint16_t %s[%s] = {\n", name, len);
        for (size_t i = 0; i < values.size(); ++i)
            std::fprintf(out, "0x%04X,%s", static_cast<unsigned>(values[i]),
                         i % 12 == 11 || i + 1 == values.size() ? "\n" : "");
        std::fputs("};\n", out);
    };
    const int status = table_source::write_source(kTool, dense_path, [&](std::FILE *out) {
        std::fputs(
            "// Generated at build time by tools/derive_gb18030_2022_tables.cpp from\n"
            "// gb18030_2022_changes.h and the 2000 dense tables; do not edit.\n"
            "#include \"encodings/gb18030_2022_dense_tab.h\"\n",
            out);
        write_u16(out, "gbk2_dense_2022_tab", "GBK2_DENSE_TAB_LEN", two);
        write_u16(out, "gbk4_dense_2022_tab", "GBK4_UNICODE_TAB_LEN", four);
    });
    if (status != 0) return status;

    return table_source::write_source(kTool, path, [&](std::FILE *out) {
        std::fputs(
            "// Generated at build time by tools/derive_gb18030_2022_tables.cpp from\n"
            "// gb18030_2022_changes.h and the 2000 tables; do not edit.\n"
            "#include \"encodings/gb18030_2022_tables.h\"\n",
            out);
        const char *linkage = "extern \"C\"";
        table_source::write_table(out, "gb18030_2022_code_tab", "GB18030_2022_CHANGES_TAB_LEN",
                                  by_code, linkage);
        table_source::write_table(out, "gb18030_2022_unicode_tab", "GB18030_2022_CHANGES_TAB_LEN",
                                  by_code_point, linkage);
    });
}
