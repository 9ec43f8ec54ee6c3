/*
 * Traces the notch body's outline from the top left corner, down the left side, along the bottom
 * and back up the right.
 */
#include "notch/notch_shape.hpp"

namespace velmora {

Path NotchShape::path(Rect rect) const {
    const double r = bottomRadius, f = flare;
    const double minX = rect.minX(), minY = rect.minY(), maxX = rect.maxX(), maxY = rect.maxY();
    Path path;
    path.moveTo({minX, minY});
    // The control point lies on the inset side, so the curve leaves along the top edge and arrives
    // vertical.
    path.quadTo({minX + f, minY}, {minX + f, minY + f});
    path.lineTo({minX + f, maxY - r});
    path.quadTo({minX + f, maxY}, {minX + f + r, maxY});
    path.lineTo({maxX - f - r, maxY});
    path.quadTo({maxX - f, maxY}, {maxX - f, maxY - r});
    path.lineTo({maxX - f, minY + f});
    path.quadTo({maxX - f, minY}, {maxX, minY});
    path.close();
    return path;
}

}  // namespace velmora
