// SPDX-License-Identifier: MIT
#include "host/codeset_alias.h"

#include <algorithm>
#include <cstddef>

#include "host/codeset_name.h"
#include "host/codeset_registry.h"

namespace icv {

namespace {

// Flattens the registry into pairs of alias and canonical name, then walks that list to turn an
// alias into its name, or a name into its aliases and display form. The guess for a mistyped name
// measures it against the known names and their aliases by edit distance, and gives back the
// canonical name whichever spelling came closest.
struct CodesetAlias {
    const char *alias;
    const char *name;  // as in the modules' file names
};

// Every alias of the registry with its code set, row by row.
const std::vector<CodesetAlias> &all_aliases() {
    static const std::vector<CodesetAlias> aliases = [] {
        std::vector<CodesetAlias> all;
        for (const RegisteredCodeset &c : registered_codesets())
            for (const char *alias : c.aliases) all.push_back({alias, c.name});
        return all;
    }();
    return aliases;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Edits (insert, delete, replace one character) from a to b, ignoring case.
size_t edit_distance(std::string_view a, std::string_view b) {
    // One row serves for the whole table: when round i starts, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t replace =
                diagonal + (ascii_upper(a[i - 1]) == ascii_upper(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replace});
            // Saves the previous round's value, which the line above has overwritten, for the
            // replacement cost at j + 1.
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string canonical_codeset_name(std::string_view name) {
    // A name that matches no alias comes back as typed, case included, so the result still has to
    // be compared with codeset_names_equal.
    for (const CodesetAlias &a : all_aliases())
        if (codeset_names_equal(name, a.alias)) return a.name;
    return std::string(name);
}

std::vector<std::string> codeset_aliases(std::string_view canonical) {
    std::vector<std::string> aliases;
    for (const CodesetAlias &a : all_aliases())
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
    // One above the limit, so the strict comparison below refuses anything farther and lets the
    // earlier candidate win a tie. Names of 1 or 2 characters allow no edit, 3 or 4 allow one,
    // longer ones two.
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
