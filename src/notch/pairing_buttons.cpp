/*
 * Places and paints the two answer buttons of a pairing question. A button's frame follows from
 * the view's width and the top row's height alone, so drawing and hit testing agree as long as
 * both pass the same sizes. Painting takes that frame as given and fits the capsule and the
 * centred title to it.
 */
#include "notch/pairing_buttons.hpp"

#include "notch/palette.hpp"
#include "state/pairing.hpp"

namespace velmora {

namespace {
constexpr Font kTitleFont{12, FontWeight::medium};
constexpr double kDontPairGrey = 0.22;

// Runs clockwise on screen, one arc per corner. With a radius of half the height, 13 for a 26
// point button, the two arcs of a side meet halfway down and leave no straight edge.
Path capsule(const Rect& r) {
    const double radius = r.height / 2;
    Path path;
    path.moveTo({r.minX() + radius, r.minY()});
    path.tangentArc({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, radius);
    path.tangentArc({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, radius);
    path.tangentArc({r.minX(), r.maxY()}, {r.minX(), r.minY()}, radius);
    path.tangentArc({r.minX(), r.minY()}, {r.maxX(), r.minY()}, radius);
    path.close();
    return path;
}
}  // namespace

// Each button keeps half the gap from the middle: in a view 400 wide, Don't Pair spans 90 to 194
// and Pair 206 to 310.
Rect pairingButtonFrame(PairingButton button, double viewWidth, double topRowHeight) {
    const double centre = viewWidth / 2;
    const double x = button == PairingButton::pair ? centre + kPairingButtonGap / 2
                                                   : centre - kPairingButtonGap / 2 - kPairingButtonWidth;
    return {x, topRowHeight + kPairingLinesHeight, kPairingButtonWidth, kPairingButtonHeight};
}

const char* title(PairingButton button) {
    return button == PairingButton::pair ? kPairTitle : kDontPairTitle;
}

void drawPairingButton(Canvas& canvas, PairingButton button, const Rect& frame) {
    const bool pair = button == PairingButton::pair;
    canvas.fill(capsule(frame), pair ? palette::white : palette::grey(kDontPairGrey));
    const char* text = title(button);
    const Size size = canvas.measureText(text, kTitleFont);
    const Point centre = frame.centre();
    canvas.drawText(text, {centre.x - size.width / 2, centre.y - size.height / 2}, kTitleFont,
                    pair ? palette::black : palette::white);
}

}  // namespace velmora
