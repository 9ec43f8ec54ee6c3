#pragma once

#include "platform/geometry.hpp"
#include "platform/path.hpp"

namespace velmora {

// The outline of the notch body: the top edge runs the rectangle's full width and flares
// into the sides, which are inset by the flare; the lower corners are rounded. Only
// bottomRadius animates.
struct NotchShape {
    double bottomRadius = 10;  // points
    double flare = 6;          // points

    // In the view's space (y down). Not clamped: needs height >= flare + bottomRadius
    // and width >= 2 (flare + bottomRadius).
    Path path(Rect rect) const;
    friend bool operator==(const NotchShape&, const NotchShape&) = default;
};

}  // namespace velmora
