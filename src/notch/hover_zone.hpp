#pragma once

#include "platform/geometry.hpp"

namespace velmora {

// Where the pointer counts as over the panel (window-system space, y up): the body at
// the top centre of the screen, grown by pad left, right and below, and reaching one
// point above the top edge so that the screen's top row is inside.
WindowSystemRect hotZone(WindowSystemRect screenFrame, Size body, double pad);

// Minimum edges belong to the zone, maximum edges do not.
bool zoneContains(const WindowSystemRect& zone, WindowSystemPoint at);

}  // namespace velmora
