/*
 * Gives link phases their dot colour, names palette colours by exact comparison, and blends two
 * colours linearly without clamping the fraction.
 */
#include "notch/palette.hpp"

namespace velmora {

Color phaseColor(Phase phase) {
    switch (phase) {
        case Phase::waiting: return palette::grey(0.4);
        case Phase::live: return palette::green;
        case Phase::paused:
        case Phase::idle: return palette::orange;
    }
    return palette::grey(0.4);
}

// White and black are tested before grey because they equal grey(1) and grey(0). The grey test
// passes for an opaque colour whose three components are equal, so a blend of black and white is
// named "grey" too.
std::string_view colorName(const Color& color) {
    if (color == palette::white) return "white";
    if (color == palette::black) return "black";
    if (color == palette::green) return "green";
    if (color == palette::orange) return "orange";
    if (color == palette::grey(color.red)) return "grey";
    return "";
}

Color mix(const Color& from, const Color& to, double fraction) {
    auto between = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return {between(from.red, to.red), between(from.green, to.green), between(from.blue, to.blue),
            between(from.alpha, to.alpha)};
}

}  // namespace velmora
