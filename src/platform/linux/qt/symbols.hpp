#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QSizeF>

#include "platform/canvas.hpp"

namespace velmora::linux_platform {

// Our own drawings of the named symbols the notch panel and the status item use, as
// outlines to fill (non-zero winding).
struct SymbolShape {
    QSizeF size;          // points
    QPainterPath outline;  // points, origin at the top left of `size`
};

// Every name we draw, in table order.
std::span<const std::string_view> symbolNames();
bool hasSymbol(std::string_view name);

// The shapes at the sizes and weights asked, built once each: the boolean path
// operations behind them are too slow to repeat at every frame. Main thread only.
class SymbolLibrary {
public:
    // Nothing for a name we do not draw.
    const SymbolShape* shape(std::string_view name, const Font& font);

private:
    using Key = std::tuple<std::string, double, FontWeight>;
    std::map<Key, SymbolShape> shapes_;
};

// A square icon of the symbol in one colour, at the sizes trays ask for.
QIcon symbolIcon(std::string_view name, const QColor& color, double opacity = 1);

}  // namespace velmora::linux_platform
