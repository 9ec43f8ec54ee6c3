/*
 * Draws the miniature display as one filled outline, with a cursor on top while the map is active.
 * The notch is part of the outline, a dent in the top edge, so whatever lies behind the map shows
 * through it. Measures follow from the size passed in, so the same code serves any map size.
 */
#include "notch/screen_map.hpp"

#include <algorithm>

#include "notch/palette.hpp"

namespace velmora {

namespace {
constexpr double kCornerFraction = 0.07;       // of the shorter side
constexpr double kNotchWidthFraction = 0.12;   // of the width
constexpr double kNotchDepthFraction = 0.05;   // of the height
constexpr double kNotchMinDepth = 4;           // points
constexpr double kNotchCornerFraction = 0.6;   // of the depth
constexpr double kScreenGrey = 0.17;
constexpr Font kCursorFont{14, FontWeight::regular};
// The arrow's tip sits this far inside the top left of the glyph's bounds.
constexpr Point kCursorTip{3, 1};
}  // namespace

// For a 156 by 98 map the corner radius is 6.86, and the notch is 18.72 wide and 4.9 deep with its
// lower corners rounded over 2.94. Below a height of 80 the minimum depth of 4 takes over.
Path screenOutline(Rect rect) {
    const double minX = rect.minX(), minY = rect.minY(), maxX = rect.maxX(), maxY = rect.maxY();
    const double r = kCornerFraction * std::min(rect.width, rect.height);
    const double n = kNotchWidthFraction * rect.width;
    const double d = std::max(kNotchMinDepth, kNotchDepthFraction * rect.height);
    const double k = kNotchCornerFraction * d;
    const double midX = minX + rect.width / 2;
    const double left = midX - n / 2, right = midX + n / 2;

    Path path;
    path.moveTo({minX + r, minY});
    path.lineTo({left, minY});
    path.lineTo({left, minY + d - k});
    // The control point is the square corner itself, so the curve leaves the side and joins the
    // bottom of the notch without a kink.
    path.quadTo({left, minY + d}, {left + k, minY + d});
    path.lineTo({right - k, minY + d});
    path.quadTo({right, minY + d}, {right, minY + d - k});
    path.lineTo({right, minY});
    path.lineTo({maxX - r, minY});
    path.tangentArc({maxX, minY}, {maxX, maxY}, r);
    path.tangentArc({maxX, maxY}, {minX, maxY}, r);
    path.tangentArc({minX, maxY}, {minX, minY}, r);
    path.tangentArc({minX, minY}, {maxX, minY}, r);
    path.close();
    return path;
}

void ScreenMap::draw(Canvas& canvas, Size size) const {
    canvas.fill(screenOutline({0, 0, size.width, size.height}), palette::grey(kScreenGrey));
    if (!active) return;
    // Scales the fractions to the map: 0.5, 0.5 on 156 by 98 gives 78, 49, and the glyph starts at
    // 75, 48 to put its tip there.
    const Point at{size.width * pointer.x, size.height * pointer.y};
    canvas.drawSymbol("cursorarrow", {at.x - kCursorTip.x, at.y - kCursorTip.y}, kCursorFont,
                      palette::white);
}

}  // namespace velmora
