/* SPDX-License-Identifier: MIT */
// Names of code sets that are not converted here under that name, and what to
// tell the user who gives one: the code set that is what the name means
// (GB_2312-80, the raw set, for text that is EUC-CN: GB2312), or that there
// is none yet (Big5).  A spelling slip is closest_codeset_name's business;
// this is the nearest code set by what it is.
#pragma once

#include <optional>
#include <string_view>

namespace icv {

struct RelatedCodeset {
    const char *instead;  // the canonical name to use, or null when there is none
    const char *note;     // why, in a few words
};

// The entry for `name`, compared ignoring ASCII case and the separators '-',
// '_' and '.'; none for a name the table does not know.
std::optional<RelatedCodeset> related_codeset(std::string_view name);

}  // namespace icv
