#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/peripheral.hpp"
#include "state/phase.hpp"
#include "watch/watch_info.hpp"

namespace velmora {

// The menu's first line: what the link is doing.
std::string statusLine(Phase phase, std::string_view appName);

// What stands between the user and pairing, when Bluetooth is not ready while no watch
// is connected: it takes the place of the first line. None otherwise, and before the
// first report.
std::optional<std::string> bluetoothTroubleLine(Phase phase, std::optional<ManagerState> bluetooth);

// The connected watch: name, model and battery, joined with " · ".
std::string watchLine(const WatchInfo& watch);

}  // namespace velmora
