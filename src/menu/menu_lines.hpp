#pragma once

#include <string>
#include <string_view>

#include "watch/watch_info.hpp"
#include "state/phase.hpp"

namespace velmora {

// The menu's first line: what the link is doing.
std::string statusLine(Phase phase, std::string_view appName);

// The connected watch: name, model and battery, joined with " · ".
std::string watchLine(const WatchInfo& watch);

}  // namespace velmora
