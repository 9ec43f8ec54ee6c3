#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/geometry.hpp"
#include "platform/path.hpp"

namespace velmora {

// Non-linear sRGB components and opacity, each 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class FontWeight : std::uint8_t { regular, medium, semibold };

// The system font, or the symbol set at that size and weight. Sizes are points.
struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    // Digits all take the same width, so changing figures do not shift.
    bool monospacedDigits = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// Immediate-mode drawing into a view whose origin is its top left, y downward, points.
// Transforms and opacity apply to what is drawn after them until the matching
// restore(). Main thread only, during a draw.
class Canvas {
public:
    static constexpr double kUnlimited = std::numeric_limits<double>::infinity();

    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    // Positive angles turn clockwise on screen.
    virtual void rotate(double radians, Point about) = 0;
    virtual void scale(double sx, double sy, Point about) = 0;
    // Multiplies the opacity of everything drawn after it.
    virtual void applyOpacity(double opacity) = 0;

    // Non-zero winding, antialiased.
    virtual void fill(const Path& path, Color color) = 0;

    // One line of UTF-8 text: its advance width and line height.
    virtual Size measureText(std::string_view text, const Font& font) = 0;
    // One line with its bounds' top left at topLeft; a text wider than maxWidth is cut
    // at the end and closed with an ellipsis.
    virtual void drawText(std::string_view text, Point topLeft, const Font& font, Color color,
                          double maxWidth = kUnlimited) = 0;

    // A named symbol of the symbol set, drawn as a glyph of the font.
    virtual Size measureSymbol(std::string_view name, const Font& font) = 0;
    virtual void drawSymbol(std::string_view name, Point topLeft, const Font& font, Color color) = 0;
};

}  // namespace velmora
