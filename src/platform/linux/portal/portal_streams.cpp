/*
 * Lays the portal's streams out as rectangles in one plane whose origin is the main display's top
 * left corner, and converts points between that plane and a stream's own coordinates. reset()
 * fills displays_ and nodes_ in step, and locate() and global() rely on equal indexes in both.
 * Before a reset() with streams, both conversions find nothing.
 */
#include "platform/linux/portal/portal_streams.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::linux_platform {

namespace {

// Squared distance from `p` to the nearest point of `r`.
double distanceSquared(Point p, const Rect& r) {
    // Zero while the point lies within the range; for a range of 0 to 100, x = 130 gives 30.
    const double dx = p.x - std::clamp(p.x, r.minX(), r.maxX());
    const double dy = p.y - std::clamp(p.y, r.minY(), r.maxY());
    return dx * dx + dy * dy;
}

}  // namespace

std::vector<Rect> placedStreams(std::span<const PortalStream> streams) {
    std::vector<Rect> placed;
    double nextFreeX = 0;
    for (const PortalStream& s : streams) {
        const Point at = s.position.value_or(Point{nextFreeX, 0});
        placed.push_back({at.x, at.y, s.size.width, s.size.height});
        // The maximum keeps a stream placed further left from pulling the free edge back over
        // earlier ones.
        nextFreeX = std::max(nextFreeX, at.x + s.size.width);
    }
    return placed;
}

void PortalDisplays::reset(std::span<const PortalStream> streams, std::size_t main) {
    displays_ = placedStreams(streams);
    nodes_.clear();
    for (const PortalStream& s : streams) nodes_.push_back(s.node);
    main_ = main < displays_.size() ? main : 0;
    if (displays_.empty()) return;
    // Copied before the loop, which moves the main rectangle itself to (0, 0).
    const Point origin{displays_[main_].x, displays_[main_].y};
    for (Rect& r : displays_) {
        r.x -= origin.x;
        r.y -= origin.y;
    }
}

std::optional<StreamPoint> PortalDisplays::locate(DisplayPoint global) const {
    if (!std::isfinite(global.x) || !std::isfinite(global.y)) return std::nullopt;
    std::optional<std::size_t> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        const Rect& r = displays_[i];
        if (r.width <= 0 || r.height <= 0) continue;
        const double d = distanceSquared(global, r);
        // Strictly less, so on an edge shared by two displays the earlier stream wins.
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (!nearest) return std::nullopt;
    const Rect& r = displays_[*nearest];
    return StreamPoint{nodes_[*nearest], {std::clamp(global.x, r.minX(), r.maxX()) - r.x,
                                          std::clamp(global.y, r.minY(), r.maxY()) - r.y}};
}

std::optional<DisplayPoint> PortalDisplays::global(const StreamPoint& at) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i] == at.node) return Point{displays_[i].x + at.at.x, displays_[i].y + at.at.y};
    return std::nullopt;
}

}  // namespace velmora::linux_platform
