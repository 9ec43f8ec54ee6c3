#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/portal/portal_streams.hpp"

namespace velmora::linux_platform {

// A monitor where the desktop lays it out, and whether the desktop calls it primary.
struct DesktopMonitor {
    Rect bounds;
    bool primary = false;
    friend bool operator==(const DesktopMonitor&, const DesktopMonitor&) = default;
};

// How the main display was picked among a grant's streams.
enum class MainStreamRule {
    primary,           // the stream at the place and of the size of the desktop's primary monitor
    primaryNotShared,  // no stream shows the primary monitor: the first stream
    layoutOrigin,      // the desktop names no primary monitor: the stream at the layout's origin
    firstStream,       // ... and no stream lies there: the first stream
};

struct MainStream {
    std::size_t index = 0;  // into the streams
    MainStreamRule rule = MainStreamRule::primary;
    friend bool operator==(const MainStream&, const MainStream&) = default;
};

// Which of `streams` (at least one) is the main display, from the desktop's monitors
// where it tells them (GNOME does) and from the layout where it does not. The order of
// the streams is the dialog's, so it decides only when nothing else does.
MainStream mainStream(std::span<const PortalStream> streams, const std::optional<std::vector<DesktopMonitor>>& monitors);

}  // namespace velmora::linux_platform
