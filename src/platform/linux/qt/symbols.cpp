#include "platform/linux/qt/symbols.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>

namespace velmora::linux_platform {

namespace {

// Each symbol is drawn in em units (1 = the font size) with a stroke width in em.
using Draw = QPainterPath (*)(double stroke);

struct SymbolDrawing {
    std::string_view name;
    QSizeF box;  // em
    Draw draw;
};

QPainterPath stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

QPainterPath segment(QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath roundedRect(QRectF rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath unite(std::initializer_list<QPainterPath> parts) {
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (const QPainterPath& part : parts) all = all.united(part);
    return all;
}

// A watch face seen from the front: the case with its two bands and the crown.
QPainterPath watch(double s, double dx) {
    const QRectF face(dx + 0.08, 0.2, 0.5, 0.6);
    const double top = face.top() + s / 2, bottom = face.bottom() - s / 2;
    return unite({stroked(roundedRect(face, 0.15), s),
                  polygon({{dx + 0.18, 0.02}, {dx + 0.48, 0.02}, {dx + 0.51, top}, {dx + 0.15, top}}),
                  polygon({{dx + 0.15, bottom}, {dx + 0.51, bottom}, {dx + 0.48, 0.98}, {dx + 0.18, 0.98}}),
                  roundedRect({dx + 0.58, 0.39, 0.09, 0.16}, 0.03)});
}

QPainterPath appleWatch(double s) { return watch(s, 0); }

QPainterPath appleWatchSlash(double s) {
    const QPainterPath slash = segment({0.04, 0.06}, {0.76, 0.94});
    // The slash cuts a gap through the watch so that it reads apart from the case.
    return watch(s, 0.05).subtracted(stroked(slash, 3 * s)).united(stroked(slash, s));
}

QPainterPath scope(double s) {
    const QPointF c(0.5, 0.5);
    return unite({stroked(circle(c, 0.34), s), stroked(segment({0.5, 0.02}, {0.5, 0.3}), s),
                  stroked(segment({0.5, 0.7}, {0.5, 0.98}), s),
                  stroked(segment({0.02, 0.5}, {0.3, 0.5}), s),
                  stroked(segment({0.7, 0.5}, {0.98, 0.5}), s), circle(c, std::max(0.06, 0.7 * s))});
}

QPainterPath pauseFill(double) {
    return unite({roundedRect({0.06, 0.08, 0.2, 0.84}, 0.06), roundedRect({0.38, 0.08, 0.2, 0.84}, 0.06)});
}

QPainterPath playFill(double) {
    // Rounded corners: the triangle grown by a round-joined stroke.
    const QPainterPath triangle = polygon({{0.14, 0.14}, {0.66, 0.5}, {0.14, 0.86}});
    return triangle.united(stroked(triangle, 0.12));
}

// A push pin standing upright: cap, neck, a collar flaring into the base, the needle.
QPainterPath pinHead() {
    return unite({roundedRect({0.13, 0.02, 0.36, 0.13}, 0.05), polygon({{0.21, 0.12}, {0.41, 0.12},
                                                                       {0.41, 0.4}, {0.56, 0.58},
                                                                       {0.06, 0.58}, {0.21, 0.4}})});
}

QPainterPath needle(double s) { return stroked(segment({0.31, 0.58}, {0.31, 0.98}), s); }

QPainterPath pin(double s) {
    // The outline runs inside the filled shape, so both pins take the same room.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * s);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath ring = stroker.createStroke(pinHead()).simplified().intersected(pinHead());
    return ring.united(needle(s));
}

QPainterPath pinFill(double s) { return pinHead().united(needle(s)); }

// The classic pointer with its tip at `tip`, `scale` em tall for each unit of its design.
QPainterPath arrow(QPointF tip, double scale) {
    QPainterPath path = polygon({{0, 0}, {0, 0.74}, {0.17, 0.58}, {0.29, 0.86}, {0.4, 0.81},
                                 {0.28, 0.54}, {0.5, 0.54}});
    return QTransform::fromTranslate(tip.x(), tip.y()).scale(scale, scale).map(path);
}

// The tip sits 3/14 em right and 1/14 em below the box's top left, where the screen
// map expects it.
QPainterPath cursorArrow(double) { return arrow({3.0 / 14, 1.0 / 14}, 1); }

QPainterPath cursorArrowRays(double s) {
    const QPointF tip(0.4, 0.4);
    QPainterPath all = arrow(tip, 0.68);
    constexpr double kDiagonal = 0.7071;
    for (const QPointF direction : {QPointF(0, -1), QPointF(-kDiagonal, -kDiagonal), QPointF(-1, 0),
                                    QPointF(kDiagonal, -kDiagonal), QPointF(-kDiagonal, kDiagonal)}) {
        all = all.united(stroked(segment(tip + 0.16 * direction, tip + 0.34 * direction), s));
    }
    return all;
}

QPainterPath doubleArrow(QPointF from, QPointF to, double s) {
    const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF across(-along.y(), along.x());
    constexpr double kHead = 0.2;
    QPainterPath path = segment(from, to);
    path.addPath(segment(from + kHead * (along + across), from));
    path.lineTo(from + kHead * (along - across));
    path.addPath(segment(to - kHead * (along + across), to));
    path.lineTo(to - kHead * (along - across));
    return stroked(path, s);
}

QPainterPath arrowLeftAndRight(double s) { return doubleArrow({0.08, 0.31}, {0.92, 0.31}, s); }
QPainterPath arrowUpAndDown(double s) { return doubleArrow({0.31, 0.08}, {0.31, 0.92}, s); }

QPainterPath waveform(double s) {
    // Few bars, far enough apart that they stay apart at the smallest size.
    constexpr std::array kHeights{0.3, 0.62, 0.86, 0.5, 0.24};  // em
    QPainterPath bars;
    for (std::size_t i = 0; i < kHeights.size(); ++i) {
        const double x = 0.1 + 0.2 * static_cast<double>(i);
        bars.addPath(segment({x, 0.5 - kHeights[i] / 2}, {x, 0.5 + kHeights[i] / 2}));
    }
    return stroked(bars, std::max(s, 0.1));
}

constexpr QRectF kBatteryBody(0.05, 0.1, 1.12, 0.46);  // em, along the stroke's centre

QPainterPath batteryCase(double s) {
    return stroked(roundedRect(kBatteryBody, 0.13), s)
        .united(roundedRect({1.2, 0.24, 0.08, 0.18}, 0.03));
}

// The charge inside the case, `fraction` of the way across.
QPainterPath batteryLevel(double s, double fraction) {
    const double gap = 1.25 * s;
    const QRectF inside = kBatteryBody.adjusted(gap, gap, -gap, -gap);
    return roundedRect({inside.left(), inside.top(), inside.width() * fraction, inside.height()}, 0.05);
}

template <int Percent>
QPainterPath battery(double s) {
    if constexpr (Percent == 0) return batteryCase(s);
    return batteryCase(s).united(batteryLevel(s, Percent / 100.0));
}

QPainterPath batteryCharging(double s) {
    // The bolt runs across the empty case, taller than it, with a gap cut around it.
    const QPainterPath bolt = polygon({{0.78, 0.0}, {0.34, 0.4}, {0.6, 0.4}, {0.44, 0.66},
                                       {0.88, 0.26}, {0.62, 0.26}});
    return batteryCase(s).subtracted(stroked(bolt, 1.6 * s)).united(bolt);
}

constexpr std::array kSymbols{
    SymbolDrawing{"applewatch", {0.7, 1}, appleWatch},
    SymbolDrawing{"applewatch.slash", {0.8, 1}, appleWatchSlash},
    SymbolDrawing{"scope", {1, 1}, scope},
    SymbolDrawing{"pause.fill", {0.64, 1}, pauseFill},
    SymbolDrawing{"play.fill", {0.76, 1}, playFill},
    SymbolDrawing{"pin", {0.62, 1}, pin},
    SymbolDrawing{"pin.fill", {0.62, 1}, pinFill},
    SymbolDrawing{"cursorarrow", {0.72, 1}, cursorArrow},
    SymbolDrawing{"cursorarrow.rays", {1, 1}, cursorArrowRays},
    SymbolDrawing{"arrow.left.and.right", {1, 0.62}, arrowLeftAndRight},
    SymbolDrawing{"arrow.up.and.down", {0.62, 1}, arrowUpAndDown},
    SymbolDrawing{"waveform", {1, 1}, waveform},
    SymbolDrawing{"battery.0percent", {1.32, 0.66}, battery<0>},
    SymbolDrawing{"battery.25percent", {1.32, 0.66}, battery<25>},
    SymbolDrawing{"battery.50percent", {1.32, 0.66}, battery<50>},
    SymbolDrawing{"battery.75percent", {1.32, 0.66}, battery<75>},
    SymbolDrawing{"battery.100percent", {1.32, 0.66}, battery<100>},
    SymbolDrawing{"battery.100percent.bolt", {1.32, 0.66}, batteryCharging},
};

constexpr auto kNames = [] {
    std::array<std::string_view, kSymbols.size()> names{};
    for (std::size_t i = 0; i < kSymbols.size(); ++i) names[i] = kSymbols[i].name;
    return names;
}();

const SymbolDrawing* find(std::string_view name) {
    const auto* it = std::ranges::find(kSymbols, name, &SymbolDrawing::name);
    return it == kSymbols.end() ? nullptr : &*it;
}

// Strokes by weight, in em; never thinner than kThinnest, so small sizes stay crisp.
double strokeWidth(const Font& font) {
    constexpr double kThinnest = 1.2;  // pixels at one pixel a point
    double em = 0.08;
    if (font.weight == FontWeight::medium) em = 0.095;
    if (font.weight == FontWeight::semibold) em = 0.11;
    return std::max(em, kThinnest / font.size);
}

SymbolShape build(const SymbolDrawing& drawing, const Font& font) {
    const double size = font.size;
    QPainterPath outline = QTransform::fromScale(size, size).map(drawing.draw(strokeWidth(font)));
    outline.setFillRule(Qt::WindingFill);
    return {drawing.box * size, outline};
}

}  // namespace

std::span<const std::string_view> symbolNames() { return kNames; }

bool hasSymbol(std::string_view name) { return find(name) != nullptr; }

const SymbolShape* SymbolLibrary::shape(std::string_view name, const Font& font) {
    Key key{std::string(name), font.size, font.weight};
    if (auto it = shapes_.find(key); it != shapes_.end()) return &it->second;
    const SymbolDrawing* drawing = find(name);
    if (!drawing) return nullptr;
    return &shapes_.emplace(std::move(key), build(*drawing, font)).first->second;
}

QIcon symbolIcon(std::string_view name, const QColor& color, double opacity) {
    const SymbolDrawing* drawing = find(name);
    if (!drawing) return {};
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64}) {
        // The longer side takes most of the square, as tray icons do.
        const double longer = std::max(drawing->box.width(), drawing->box.height());
        const Font font{0.86 * pixels / longer, FontWeight::medium};
        const SymbolShape shape = build(*drawing, font);
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.translate((pixels - shape.size.width()) / 2, (pixels - shape.size.height()) / 2);
        painter.fillPath(shape.outline, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace velmora::linux_platform
