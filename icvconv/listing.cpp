// SPDX-License-Identifier: MIT
#include "icvconv/listing.h"

#include <iterator>
#include <vector>

#include "host/codeset_alias.h"
#include "host/codeset_edition.h"
#include "host/codeset_name.h"

namespace icvconv {

namespace {

// Builds the text that lists the available conversions, whole or narrowed to a source, a target or
// both. listing_text collects the code sets it mentions in a set while it forms the lines, and
// editions_text then adds notes for just those. A narrowed listing is a single line of
// conversions, or an empty string when nothing matches.
std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s.append(s.empty() ? "" : ", ").append(n);
    return s;
}

// "GB18030 (GB-18030) -> UCS-4BE, UTF-8"
std::string targets_line(const std::string &source, const std::vector<std::string> &targets) {
    return icv::codeset_name_with_aliases(source) + " -> " + joined(targets) + "\n";
}

// "UCS-4BE, UTF-8 -> GB18030 (GB-18030)"
std::string sources_line(const std::vector<std::string> &sources, const std::string &target) {
    return joined(sources) + " -> " + icv::codeset_name_with_aliases(target) + "\n";
}

std::string editions_text(const std::set<std::string> &listed) {
    std::string text;
    // The notes follow the order of the edition table, not that of the set, and the blank line
    // before them appears only when there is a note.
    for (const icv::CodesetEdition &e : icv::codeset_editions())
        if (listed.count(e.name) != 0) text += std::string(e.name) + ": " + e.line + "\n";
    return text.empty() ? "" : "\n" + text;
}

}  // namespace

std::string listing_text(const Conversions &conversions, const std::optional<std::string> &from,
                         const std::optional<std::string> &to) {
    std::set<std::string> listed;
    std::string lines;
    if (from || to) {
        std::vector<std::string> others;
        std::string named;  // the code set asked for, as the modules spell it
        for (const auto &[source, target] : conversions) {
            if (from && !icv::codeset_names_equal(source, *from)) continue;
            if (to && !icv::codeset_names_equal(target, *to)) continue;
            // When both from and to are given, from decides the form: the line starts with the
            // source and lists the matching target.
            others.push_back(from ? target : source);
            named = from ? source : target;
            listed.insert(source);
            listed.insert(target);
        }
        if (others.empty()) return "";
        lines = from ? targets_line(named, others) : sources_line(others, named);
        return lines + editions_text(listed);
    }

    for (const auto &[source, target] : conversions) {
        listed.insert(source);
        listed.insert(target);
    }
    // n names allow n * n ordered pairs, counting each name to itself, so equality means that no
    // pair is missing. Three names need nine pairs; with eight, the lines by source are written
    // instead.
    if (conversions.size() == listed.size() * listed.size()) {
        lines = "Each of these code sets converts into each, itself included:\n";
        for (const std::string &name : listed)
            lines += "  " + icv::codeset_name_with_aliases(name) + "\n";
    } else {
        std::vector<std::string> targets;
        for (auto it = conversions.begin(); it != conversions.end(); ++it) {
            targets.push_back(it->second);
            const auto next = std::next(it);
            // A line is written at the last pair of a source, so pairs of one source must be
            // adjacent. A>B, A>C, B>A gives "A -> B, C" and then "B -> A". The test against end
            // comes first because end must not be dereferenced.
            if (next != conversions.end() && next->first == it->first) continue;
            lines += targets_line(it->first, targets);
            targets.clear();
        }
    }
    return lines + editions_text(listed);
}

}  // namespace icvconv
