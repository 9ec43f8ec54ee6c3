#pragma once

// Plain geometry shared by the core and every platform. Units are points.
namespace velmora {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point centre() const { return {x + width / 2, y + height / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Which space a point or rectangle is in, named at its declaration (docs/coordinates.md).
// Names only: the compiler does not tell the spaces apart.
// The global display space: origin at the main display's top left, y downward.
using DisplayPoint = Point;
using DisplayRect = Rect;
// The window-system space: origin at the bottom left of the primary screen, y upward.
using WindowSystemPoint = Point;
using WindowSystemRect = Rect;
// A panel view's own: origin at the panel's top left, y downward.
using PanelPoint = Point;
using PanelRect = Rect;

}  // namespace velmora
