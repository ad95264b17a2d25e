// A build whose engine has no entry that pins a level: no rows per level.
#include "bench/level_pins.h"

namespace bench {

std::vector<PinnedLevel> pinned_levels(const std::string &, const std::string &) { return {}; }

std::string pinned_levels_note() {
    return "this build's engine has no entry that runs a pair at a chosen level, so only the "
           "best level of this CPU (what the modules run) is measured";
}

} // namespace bench
