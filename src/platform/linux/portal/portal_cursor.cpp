/*
 * Turns cursor sightings, given in a stream's pixels, into window-system points and reports them
 * to the shared location. watch() lays out the grant's streams through follow() before the casts
 * open, so that seen() has a rectangle to place each sighting by; lost() takes over when the casts
 * fail to open or end. streams_ and placed_ are read with one index, so they change together.
 */
#include "platform/linux/portal/portal_cursor.hpp"
#include "platform/stderr_log.hpp"

#include <cstdio>
#include <utility>

namespace velmora::linux_platform {

namespace {

constexpr char kNoHover[] = "the panel does not open when the pointer rests on it";

}  // namespace

PortalCursor::PortalCursor(ReportedMouseLocation& location, std::function<Point(Point)> toWindowSystem)
    : location_(location), toWindowSystem_(std::move(toWindowSystem)) {}

PortalCursor::~PortalCursor() = default;

void PortalCursor::watch(int fd, std::vector<PortalStream> streams) {
    // The old casts go first, so that none of their sightings is placed by the new layout.
    cursor_.reset();
    follow(std::move(streams));
    std::vector<std::uint32_t> nodes;
    for (const PortalStream& s : streams_) nodes.push_back(s.node);
    auto opened = PipewireCursor::open(
        fd, nodes, [this](const CursorSighting& sighting) { seen(sighting); },
        [this](const std::string& why) { lost(why); });
    if (!opened.cursor) return lost(opened.error);
    cursor_ = std::move(opened.cursor);
}

void PortalCursor::follow(std::vector<PortalStream> streams) {
    streams_ = std::move(streams);
    placed_ = placedStreams(streams_);
    showing_.reset();
    location_.left();
}

void PortalCursor::seen(const CursorSighting& sighting) {
    std::size_t i = 0;
    while (i < streams_.size() && streams_[i].node != sighting.node) ++i;
    if (i == streams_.size()) return;
    // Only the stream that showed the cursor last may clear it: when the cursor crosses to another
    // stream, that one's sighting can come before this empty one.
    if (!sighting.at) {
        // Gone from this stream; another may show it already.
        if (showing_ == sighting.node) {
            showing_.reset();
            location_.left();
        }
        return;
    }
    const Rect& lies = placed_[i];
    // A 2560-pixel frame on a 1280-point stream gives 0.5, so pixel 1000 lies 500 points in.
    const double xScale = sighting.frame.width > 0 ? lies.width / sighting.frame.width : 1;
    const double yScale = sighting.frame.height > 0 ? lies.height / sighting.frame.height : 1;
    const Point onStream{sighting.at->x * xScale, sighting.at->y * yScale};
    const Point at = toWindowSystem_({lies.x + onStream.x, lies.y + onStream.y});
    showing_ = sighting.node;
    // Frames come for every change on the screen; only a move wakes the hover check.
    if (at == location_.mouseLocation()) return;
    location_.movedTo(at);
    if (seenAt_) seenAt_({sighting.node, onStream});
}

void PortalCursor::lost(const std::string& why) {
    showing_.reset();
    location_.left();
    stderr_log::say(why + "; " + kNoHover);
}

}  // namespace velmora::linux_platform
