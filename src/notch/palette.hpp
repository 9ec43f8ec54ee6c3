#pragma once

#include <string_view>

#include "platform/canvas.hpp"
#include "state/phase.hpp"

namespace velmora {

// The named colours the notch panel draws with. The tints of green and orange are ours.
namespace palette {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color green{0.2, 0.78, 0.35, 1};
inline constexpr Color orange{1, 0.58, 0, 1};
// An sRGB white level, opaque.
constexpr Color grey(double level) { return {level, level, level, 1}; }
}  // namespace palette

// The colour of a status dot for a link phase.
Color phaseColor(Phase phase);

// "white", "black", "green", "orange" or "grey" for the palette's colours, else "".
std::string_view colorName(const Color& color);

// The colour a fraction of the way from one colour to another, component by component.
Color mix(const Color& from, const Color& to, double fraction);

}  // namespace velmora
