#pragma once

#include <map>
#include <tuple>

#include <QFont>

#include "platform/canvas.hpp"
#include "platform/linux/qt/symbols.hpp"

class QPainter;
class QPainterPath;

namespace velmora::linux_platform {

// The canvas on a QPainter, for one frame: antialiased fills, text in the system font
// (point sizes taken as the painter's logical pixels, as the views lay them out) and our
// own symbols. The painter must be active and outlive the canvas. Main thread only.
class QtCanvas final : public Canvas {
public:
    QtCanvas(QPainter& painter, SymbolLibrary& symbols);

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void rotate(double radians, Point about) override;
    void scale(double sx, double sy, Point about) override;
    void applyOpacity(double opacity) override;

    void fill(const Path& path, Color color) override;

    Size measureText(std::string_view text, const Font& font) override;
    void drawText(std::string_view text, Point topLeft, const Font& font, Color color,
                  double maxWidth) override;

    Size measureSymbol(std::string_view name, const Font& font) override;
    void drawSymbol(std::string_view name, Point topLeft, const Font& font, Color color) override;

private:
    const QFont& qtFont(const Font& font);

    QPainter& painter_;
    SymbolLibrary& symbols_;
    std::map<std::tuple<double, FontWeight, bool>, QFont> fonts_;
};

// The path as Qt draws it: non-zero winding, arcs turned to Qt's counter-clockwise angles.
QPainterPath qtPath(const Path& path);

}  // namespace velmora::linux_platform
