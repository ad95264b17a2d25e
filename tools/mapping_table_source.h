/* SPDX-License-Identifier: MIT */
// What the build-time table derivers share: their error report, the checks
// they run on a table before writing it, and the writing of the generated C++
// source, which appears only once it is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "encodings/gb18030_dense_tab.h"
#include "encodings/gb18030_tables.h"

namespace table_source {

// Prints "tool: message" on stderr and gives the exit status of a failure.
inline int fail(const char *tool, const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return 1;
}

inline std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}

// Strictly ascending keys; the first offending index, or -1.
inline long first_unordered(const std::vector<mapping_record> &tab) {
    for (size_t i = 1; i < tab.size(); ++i)
        if (tab[i].key <= tab[i - 1].key) return static_cast<long>(i);
    return -1;
}

// One exported constant table, eight records a line.
inline void write_table(std::FILE *out, const char *name, const char *len_name,
                        const std::vector<mapping_record> &tab, const char *linkage) {
    std::fprintf(out, "\n%s const mapping_record %s[%s] = {\n", linkage, name, len_name);
    for (size_t i = 0; i < tab.size(); ++i) {
        std::fprintf(out, "{0x%04X,0x%04X},", static_cast<unsigned>(tab[i].key),
                     static_cast<unsigned>(tab[i].value));
        if (i % 8 == 7 || i + 1 == tab.size()) std::fputc('\n', out);
    }
    std::fputs("};\n", out);
}

// Writes the source through `body` beside `path` and renames it into place,
// so that a failed run leaves no half-written output for the build to pick up.
// Returns the exit status.
inline int write_source(const char *tool, const std::string &path,
                        const std::function<void(std::FILE *)> &body) {
    const std::string temporary = path + ".tmp";
    std::FILE *out = std::fopen(temporary.c_str(), "w");
    if (!out) return fail(tool, "cannot open " + temporary);
    body(out);
    bool ok = !std::ferror(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(temporary.c_str());
        return fail(tool, "cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail(tool, "cannot rename " + temporary + " to " + path);
    }
    return 0;
}

}  // namespace table_source
