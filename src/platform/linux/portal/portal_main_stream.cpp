/*
 * Picks the main display's stream by comparing the shared streams with the desktop's primary
 * monitor, and falls back to the layout when no monitor is called primary.
 */
#include "platform/linux/portal/portal_main_stream.hpp"

namespace velmora::linux_platform {

namespace {

const DesktopMonitor* primaryOf(const std::optional<std::vector<DesktopMonitor>>& monitors) {
    if (!monitors) return nullptr;
    for (const DesktopMonitor& m : *monitors)
        if (m.primary) return &m;
    return nullptr;
}

}  // namespace

MainStream mainStream(std::span<const PortalStream> streams, const std::optional<std::vector<DesktopMonitor>>& monitors) {
    if (const DesktopMonitor* primary = primaryOf(monitors)) {
        const Rect& b = primary->bounds;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const PortalStream& s = streams[i];
            // Both must match exactly; a stream without a position equals no point and is passed
            // over.
            if (s.position == Point{b.x, b.y} && s.size == Size{b.width, b.height}) return {i, MainStreamRule::primary};
        }
        // A known primary ends the search: the layout's origin is not tried.
        return {0, MainStreamRule::primaryNotShared};
    }
    const std::vector<Rect> placed = placedStreams(streams);
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].x == 0 && placed[i].y == 0) return {i, MainStreamRule::layoutOrigin};
    return {0, MainStreamRule::firstStream};
}

}  // namespace velmora::linux_platform
