/*
 * Places each logical monitor by scaling its mode and then turning it, with order and position
 * kept.
 */
#include "platform/linux/portal/mutter_logical_monitors.hpp"

#include <cmath>
#include <utility>

namespace velmora::linux_platform {

std::vector<DesktopMonitor> desktopMonitors(std::span<const MutterLogicalMonitor> monitors, bool logicalLayout) {
    std::vector<DesktopMonitor> placed;
    for (const MutterLogicalMonitor& m : monitors) {
        Size size = m.mode;
        // 3840 by 2160 at scale 1.5 gives 2560 by 1440, and 1440 by 2560 once turned. A scale of
        // zero is not divided by.
        if (logicalLayout && m.scale > 0) size = {std::round(size.width / m.scale), std::round(size.height / m.scale)};
        // The odd transforms turn the monitor on its side.
        if (m.transform % 2 == 1) std::swap(size.width, size.height);
        placed.push_back({{m.position.x, m.position.y, size.width, size.height}, m.primary});
    }
    return placed;
}

}  // namespace velmora::linux_platform
