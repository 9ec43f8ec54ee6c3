#pragma once

#include "platform/canvas.hpp"
#include "platform/geometry.hpp"

namespace velmora {

// The panel's two answers to a pairing question, side by side under its lines: Don't
// Pair, then Pair on the right where desktops put the affirmative.
enum class PairingButton { dontPair, pair };

inline constexpr double kPairingLinesHeight = 48;   // points, below the top row
inline constexpr double kPairingButtonWidth = 104;  // points
inline constexpr double kPairingButtonHeight = 26;  // points
inline constexpr double kPairingButtonGap = 12;     // points, between the two

// Where the button lies in a view this wide whose top row is topRowHeight tall. The
// frames do not move while the body animates: the body is centred and hangs from the top.
Rect pairingButtonFrame(PairingButton button, double viewWidth, double topRowHeight);

const char* title(PairingButton button);

// A capsule with its title centred: Pair filled white, Don't Pair a dark grey.
void drawPairingButton(Canvas& canvas, PairingButton button, const Rect& frame);

}  // namespace velmora
