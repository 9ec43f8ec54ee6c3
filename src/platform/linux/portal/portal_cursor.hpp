#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/portal/pipewire_cursor.hpp"
#include "platform/linux/portal/portal_streams.hpp"
#include "platform/linux/base/reported_mouse_location.hpp"

namespace velmora::linux_platform {

// The pointer's location from the portal's screen casts, for a panel that cannot see
// the pointer itself: the cursor of whichever stream shows it, placed where the portal
// says that stream lies and scaled from the stream's pixels to the layout's points.
// Trouble is said on standard error once per grant. Main thread only.
class PortalCursor {
public:
    // `toWindowSystem` turns a point of the compositor's layout into window-system space.
    PortalCursor(ReportedMouseLocation& location, std::function<Point(Point)> toWindowSystem);
    ~PortalCursor();
    PortalCursor(const PortalCursor&) = delete;
    PortalCursor& operator=(const PortalCursor&) = delete;

    // A grant's streams, served over `fd` (taken); replaces the streams of any grant before.
    void watch(int fd, std::vector<PortalStream> streams);
    // The streams that sightings are placed by, before any is served.
    void follow(std::vector<PortalStream> streams);
    // One stream's frame, as the streams report it.
    void seen(const CursorSighting& sighting);
    // Also tells `seenAt` where a stream shows the cursor when it moves, in that stream's points.
    void alsoTell(std::function<void(const StreamPoint&)> seenAt) { seenAt_ = std::move(seenAt); }

private:
    void lost(const std::string& why);

    ReportedMouseLocation& location_;
    std::function<Point(Point)> toWindowSystem_;
    std::function<void(const StreamPoint&)> seenAt_;
    std::vector<PortalStream> streams_;
    std::vector<Rect> placed_;
    std::optional<std::uint32_t> showing_;  // the stream that showed the cursor last
    std::unique_ptr<PipewireCursor> cursor_;
};

}  // namespace velmora::linux_platform
