#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/canvas.hpp"

namespace velmora::sim {

// Maps a point of the drawing's local space to the canvas: x' = a x + c y + tx,
// y' = b x + d y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform applied after `inner`.
    Transform after(const Transform& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,
                a * inner.c + c * inner.d, b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // The canvas bounds of a local rectangle.
    Rect bounds(Rect local) const {
        const Point corners[] = {apply({local.minX(), local.minY()}), apply({local.maxX(), local.minY()}),
                                 apply({local.minX(), local.maxY()}), apply({local.maxX(), local.maxY()})};
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const Point& p : corners) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // How much the transform scales lengths along x (rotation left out).
    double scaleX() const { return std::hypot(a, b); }
    // Rotation in radians, positive clockwise on screen.
    double rotation() const { return std::atan2(b, a); }
};

struct FillOp {
    Path path;
    Color color;
    Transform transform;
    double opacity = 1;
};
struct TextOp {
    std::string text;
    Point topLeft;
    Font font;
    Color color;
    double maxWidth = Canvas::kUnlimited;
    // The measured size of the whole text, and whether it had to be cut to maxWidth.
    Size size;
    bool truncated = false;
    Transform transform;
    double opacity = 1;
};
struct SymbolOp {
    std::string name;
    Point topLeft;
    Font font;
    Color color;
    Size size;
    Transform transform;
    double opacity = 1;
};
using DrawOp = std::variant<FillOp, TextOp, SymbolOp>;

// Records what is drawn as typed operations, each with the transform and opacity in
// force. Its font metrics are simple and exact: a text is 0.6 × size wide per code
// point and 1.2 × size high; a symbol is size × size.
class SimCanvas final : public Canvas {
public:
    void save() override { stack_.push_back(state_); }
    void restore() override {
        if (stack_.empty()) return;
        state_ = stack_.back();
        stack_.pop_back();
    }
    void translate(double dx, double dy) override {
        state_.transform = state_.transform.after({1, 0, 0, 1, dx, dy});
    }
    void rotate(double radians, Point about) override {
        const double cos = std::cos(radians), sin = std::sin(radians);
        aboutPoint({cos, sin, -sin, cos, 0, 0}, about);
    }
    void scale(double sx, double sy, Point about) override { aboutPoint({sx, 0, 0, sy, 0, 0}, about); }
    void applyOpacity(double opacity) override { state_.opacity *= opacity; }

    void fill(const Path& path, Color color) override {
        ops_.push_back(FillOp{path, color, state_.transform, state_.opacity});
    }

    Size measureText(std::string_view text, const Font& font) override {
        return {0.6 * font.size * static_cast<double>(codePoints(text)), 1.2 * font.size};
    }
    void drawText(std::string_view text, Point topLeft, const Font& font, Color color,
                  double maxWidth) override {
        const Size size = measureText(text, font);
        ops_.push_back(TextOp{std::string(text), topLeft, font, color, maxWidth, size,
                              size.width > maxWidth, state_.transform, state_.opacity});
    }

    Size measureSymbol(std::string_view, const Font& font) override { return {font.size, font.size}; }
    void drawSymbol(std::string_view name, Point topLeft, const Font& font, Color color) override {
        ops_.push_back(SymbolOp{std::string(name), topLeft, font, color, {font.size, font.size},
                                state_.transform, state_.opacity});
    }

    // How many code points a UTF-8 text holds: what a text's width counts.
    static std::size_t codePoints(std::string_view text) {
        return static_cast<std::size_t>(std::ranges::count_if(
            text, [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
    }

    const std::vector<DrawOp>& ops() const { return ops_; }
    std::vector<FillOp> fills() const { return only<FillOp>(); }
    std::vector<TextOp> texts() const { return only<TextOp>(); }
    std::vector<SymbolOp> symbols() const { return only<SymbolOp>(); }
    void clear() { ops_.clear(); }

    // The canvas bounds of what an operation drew; for a path, of its points and
    // control points.
    static Rect bounds(const TextOp& op) { return op.transform.bounds({op.topLeft.x, op.topLeft.y, op.size.width, op.size.height}); }
    static Rect bounds(const SymbolOp& op) { return op.transform.bounds({op.topLeft.x, op.topLeft.y, op.size.width, op.size.height}); }
    static Rect bounds(const FillOp& op) {
        std::vector<Point> points;
        for (const PathElement& element : op.path.elements()) {
            if (const auto* m = std::get_if<MoveTo>(&element)) points.push_back(m->to);
            if (const auto* l = std::get_if<LineTo>(&element)) points.push_back(l->to);
            if (const auto* q = std::get_if<QuadTo>(&element)) points.insert(points.end(), {q->control, q->to});
            if (const auto* arc = std::get_if<ArcTo>(&element)) points.insert(points.end(), {arc->start, arc->end});
        }
        if (points.empty()) return {};
        double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
        for (const Point& p : points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return op.transform.bounds({x0, y0, x1 - x0, y1 - y0});
    }

private:
    struct State {
        Transform transform;
        double opacity = 1;
    };

    void aboutPoint(Transform local, Point about) {
        state_.transform = state_.transform.after({1, 0, 0, 1, about.x, about.y})
                               .after(local)
                               .after({1, 0, 0, 1, -about.x, -about.y});
    }

    template <class Op>
    std::vector<Op> only() const {
        std::vector<Op> out;
        for (const DrawOp& op : ops_)
            if (const auto* typed = std::get_if<Op>(&op)) out.push_back(*typed);
        return out;
    }

    State state_;
    std::vector<State> stack_;
    std::vector<DrawOp> ops_;
};

}  // namespace velmora::sim
