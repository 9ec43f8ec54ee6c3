#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "platform/geometry.hpp"

namespace velmora {

struct MoveTo {
    Point to;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
    Point to;
    friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
    Point control;
    Point to;
    friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
// A straight line from the current point to `start`, then a circular arc around `centre`
// to `end`. Angles are radians measured from +x toward +y of the path's own space (in a
// y-down view, positive sweeps turn clockwise).
struct ArcTo {
    Point start;
    Point end;
    Point centre;
    double radius = 0;
    double startAngle = 0;
    double sweep = 0;
    friend bool operator==(const ArcTo&, const ArcTo&) = default;
};
struct ClosePath {
    friend bool operator==(const ClosePath&, const ClosePath&) = default;
};

using PathElement = std::variant<MoveTo, LineTo, QuadTo, ArcTo, ClosePath>;

// An outline to fill, built from the elements every drawing backend has. Plain value.
class Path {
public:
    void moveTo(Point to) {
        elements_.push_back(MoveTo{to});
        current_ = start_ = to;
    }
    void lineTo(Point to) {
        elements_.push_back(LineTo{to});
        current_ = to;
    }
    void quadTo(Point control, Point to) {
        elements_.push_back(QuadTo{control, to});
        current_ = to;
    }

    // PostScript's arct: the arc of this radius tangent to the line from the current
    // point to `corner` and to the line from `corner` to `toward`. When the two lines
    // do not make a corner, or the radius is not positive, a line to `corner` instead.
    void tangentArc(Point corner, Point toward, double radius) {
        if (!current_) {
            moveTo(corner);
            return;
        }
        const Point from = *current_;
        const double ux = from.x - corner.x, uy = from.y - corner.y;
        const double vx = toward.x - corner.x, vy = toward.y - corner.y;
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        const double cross = ux * vy - uy * vx;
        if (radius <= 0 || lu == 0 || lv == 0 || cross == 0) {
            lineTo(corner);
            return;
        }
        const double sinTheta = std::abs(cross) / (lu * lv);
        const double cosTheta = (ux * vx + uy * vy) / (lu * lv);
        // Distance from the corner to either tangent point: r / tan(theta / 2).
        const double reach = radius * (1 + cosTheta) / sinTheta;
        const Point start{corner.x + ux / lu * reach, corner.y + uy / lu * reach};
        const Point end{corner.x + vx / lv * reach, corner.y + vy / lv * reach};
        // The path turns toward +angle when the heading into the corner crosses the
        // heading out of it positively; the centre lies on that side of the first line.
        const bool turnsPositive = -cross > 0;
        const double hx = -ux / lu, hy = -uy / lu;
        const Point centre = turnsPositive ? Point{start.x - hy * radius, start.y + hx * radius}
                                           : Point{start.x + hy * radius, start.y - hx * radius};
        const double theta = std::atan2(sinTheta, cosTheta);
        const double sweep = (turnsPositive ? 1 : -1) * (std::numbers::pi - theta);
        elements_.push_back(ArcTo{start, end, centre, radius,
                                  std::atan2(start.y - centre.y, start.x - centre.x), sweep});
        current_ = end;
    }

    void close() {
        elements_.push_back(ClosePath{});
        current_ = start_;
    }

    const std::vector<PathElement>& elements() const { return elements_; }
    std::optional<Point> currentPoint() const { return current_; }
    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<PathElement> elements_;
    std::optional<Point> current_;
    std::optional<Point> start_;
};

}  // namespace velmora
