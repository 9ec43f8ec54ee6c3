/*
 * Works out the hover rectangle round the panel's body and tests points against it.
 */
#include "notch/hover_zone.hpp"

namespace velmora {

namespace {
constexpr double kAboveTopEdge = 1;  // points
}

WindowSystemRect hotZone(WindowSystemRect screenFrame, Size body, double pad) {
    // Screen 1000 by 800 at the origin, body 200 by 30, pad 10: x 390, y 760, width 220, height
    // 41.
    const double centre = screenFrame.x + screenFrame.width / 2;
    const double top = screenFrame.maxY();
    return {centre - body.width / 2 - pad, top - body.height - pad, body.width + 2 * pad,
            body.height + pad + kAboveTopEdge};
}

bool zoneContains(const WindowSystemRect& zone, WindowSystemPoint at) {
    return at.x >= zone.minX() && at.x < zone.maxX() && at.y >= zone.minY() && at.y < zone.maxY();
}

}  // namespace velmora
