#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/linux/portal/portal_main_stream.hpp"

namespace velmora::linux_platform {

// A logical monitor as mutter's org.gnome.Mutter.DisplayConfig.GetCurrentState tells it.
struct MutterLogicalMonitor {
    Point position;
    Size mode;                    // the current mode of its first monitor, in pixels
    double scale = 1;
    std::uint32_t transform = 0;  // 0 upright; 1 to 3 turned by 90° steps; 4 to 7 the same, flipped
    bool primary = false;
    friend bool operator==(const MutterLogicalMonitor&, const MutterLogicalMonitor&) = default;
};

// Where each logical monitor lies in the layout, in points: its mode, turned by its
// transform, and in mutter's logical layout mode divided by its scale (in the physical
// mode a point is a pixel).
std::vector<DesktopMonitor> desktopMonitors(std::span<const MutterLogicalMonitor> monitors, bool logicalLayout);

}  // namespace velmora::linux_platform
