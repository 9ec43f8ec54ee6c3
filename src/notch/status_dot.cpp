/*
 * Builds the dot from four quarter arcs and scales it about its centre, so a scale of 1.6 paints
 * it 9.6 points across in place, with the canvas transform restored afterwards.
 */
#include "notch/status_dot.hpp"

namespace velmora {

void drawStatusDot(Canvas& canvas, Point centre, Color color, double scale) {
    const double r = kStatusDotSize / 2;
    const double x = centre.x, y = centre.y;
    Path circle;
    circle.moveTo({x, y - r});
    circle.tangentArc({x + r, y - r}, {x + r, y}, r);
    circle.tangentArc({x + r, y + r}, {x, y + r}, r);
    circle.tangentArc({x - r, y + r}, {x - r, y}, r);
    circle.tangentArc({x - r, y - r}, {x, y - r}, r);
    circle.close();
    canvas.save();
    canvas.scale(scale, scale, centre);
    canvas.fill(circle, color);
    canvas.restore();
}

}  // namespace velmora
