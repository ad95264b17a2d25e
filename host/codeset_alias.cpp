#include "host/codeset_alias.h"

#include <algorithm>
#include <cstddef>

#include "host/codeset_name.h"

namespace icv {

namespace {

struct CodesetAlias {
    const char *alias;
    const char *name;  // as in the modules' file names
};

// Names are matched without regard to case, so one spelling per alias.
constexpr CodesetAlias kAliases[] = {
    {"GB-18030", "GB18030"},
    {"CP54936", "GB18030-2022"},
    {"GB-18030-2022", "GB18030-2022"},
    {"CP936", "GBK"},
    {"MS936", "GBK"},
    {"WINDOWS-936", "GBK"},
    {"EUC-CN", "GB2312"},
    {"EUCCN", "GB2312"},
    {"CSGB2312", "GB2312"},
    {"CN-GB", "GB2312"},
    {"UCS-4", "UCS-4BE"},
    {"UCS4", "UCS-4BE"},
    {"UCS4BE", "UCS-4BE"},
    {"UTF8", "UTF-8"},
    {"UTF16", "UTF-16"},
    {"UTF16BE", "UTF-16BE"},
    {"UTF16LE", "UTF-16LE"},
    {"UTF32", "UTF-32"},
    {"UTF32BE", "UTF-32BE"},
    {"UTF32LE", "UTF-32LE"},
};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Edits (insert, delete, replace one character) from a to b, ignoring case.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t replace = diagonal + (ascii_upper(a[i - 1]) == ascii_upper(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replace});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string canonical_codeset_name(std::string_view name) {
    for (const CodesetAlias &a : kAliases)
        if (codeset_names_equal(name, a.alias)) return a.name;
    return std::string(name);
}

std::vector<std::string> codeset_aliases(std::string_view canonical) {
    std::vector<std::string> aliases;
    for (const CodesetAlias &a : kAliases)
        if (codeset_names_equal(canonical, a.name)) aliases.emplace_back(a.alias);
    return aliases;
}

std::string codeset_name_with_aliases(const std::string &canonical) {
    std::string s = canonical;
    const std::vector<std::string> aliases = codeset_aliases(canonical);
    for (size_t i = 0; i < aliases.size(); ++i) s.append(i == 0 ? " (" : ", ").append(aliases[i]);
    return aliases.empty() ? s : s + ")";
}

std::string closest_codeset_name(std::string_view name, const std::vector<std::string> &known) {
    // A slip: at most two edits, and fewer than half the name's characters.
    const size_t limit = name.empty() ? 0 : std::min<size_t>(2, (name.size() - 1) / 2);
    std::string best;
    size_t best_distance = limit + 1;
    for (const std::string &candidate : known) {
        std::vector<std::string> spellings = codeset_aliases(candidate);
        spellings.push_back(candidate);
        for (const std::string &spelling : spellings) {
            const size_t d = edit_distance(name, spelling);
            if (d < best_distance) {
                best_distance = d;
                best = candidate;
            }
        }
    }
    return best;
}

}  // namespace icv
