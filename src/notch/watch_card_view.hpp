#pragma once

#include "notch/watch_card.hpp"
#include "platform/canvas.hpp"

namespace velmora {

// Draws the card in a row from the top of frame: the screen map, then the text column
// (title and dot, detail lines, the four figures). Texts too long for the column are cut.
void drawWatchCard(Canvas& canvas, const WatchCard& card, Rect frame);

}  // namespace velmora
