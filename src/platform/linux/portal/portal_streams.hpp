#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.hpp"

namespace velmora::linux_platform {

// One monitor the portal's ScreenCast shares: its PipeWire node and, in the compositor's
// logical layout, where it lies. A portal that gives no position (KDE's) leaves it out.
struct PortalStream {
    std::uint32_t node = 0;
    std::optional<Point> position;
    Size size;
    friend bool operator==(const PortalStream&, const PortalStream&) = default;
};

// A point on one stream, in that stream's own coordinates.
struct StreamPoint {
    std::uint32_t node = 0;
    Point at;
    friend bool operator==(const StreamPoint&, const StreamPoint&) = default;
};

// Where each stream lies in the compositor's layout, in order: streams without a
// position are laid out left to right after the rightmost one before them.
std::vector<Rect> placedStreams(std::span<const PortalStream> streams);

// The displays of a portal session, one per stream in the streams' order: the global
// space has its origin at the top left of the main display, the stream `main`.
class PortalDisplays {
public:
    void reset(std::span<const PortalStream> streams, std::size_t main = 0);
    std::span<const DisplayRect> displays() const { return displays_; }
    DisplayRect mainDisplay() const { return displays_.empty() ? Rect{} : displays_[main_]; }
    // The stream that holds `global`, else the nearest one with the point held at its
    // edge; nothing without streams or for a point that is not a finite number.
    std::optional<StreamPoint> locate(DisplayPoint global) const;
    // Where a point of one stream lies in the global space; nothing for a node of no stream.
    std::optional<DisplayPoint> global(const StreamPoint& at) const;

private:
    std::vector<Rect> displays_;
    std::vector<std::uint32_t> nodes_;
    std::size_t main_ = 0;
};

}  // namespace velmora::linux_platform
