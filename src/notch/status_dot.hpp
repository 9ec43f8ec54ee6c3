#pragma once

#include "platform/canvas.hpp"

namespace velmora {

inline constexpr double kStatusDotSize = 6;  // points across

// The round status dot, scaled about its centre.
void drawStatusDot(Canvas& canvas, Point centre, Color color, double scale = 1);

}  // namespace velmora
