#pragma once

#include "platform/canvas.hpp"
#include "platform/geometry.hpp"
#include "platform/path.hpp"

namespace velmora {

// The miniature display on the watch card, with the pointer while the watch steers it.
struct ScreenMap {
    // Fractions of the display that holds the pointer, y downward.
    Point pointer{0.5, 0.5};
    // Draw the cursor; true exactly while the phase is live.
    bool active = false;

    // Into a transparent canvas of this size, origin at its top left.
    void draw(Canvas& canvas, Size size) const;
    friend bool operator==(const ScreenMap&, const ScreenMap&) = default;
};

// A rounded screen with a small notch hanging from the middle of its top edge.
Path screenOutline(Rect rect);

}  // namespace velmora
