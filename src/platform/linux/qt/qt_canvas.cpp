/*
 * Carries out the views' drawing calls on a QPainter, converting paths, colours, fonts and angles
 * to Qt's conventions. Transforms and opacity build up in the painter's state until restore()
 * brings back what the matching save() kept. Text is measured and drawn through the same cached
 * qtFont(), and symbols through the same library shapes, so measured sizes agree with what is
 * drawn.
 */
#include "platform/linux/qt/qt_canvas.hpp"

#include <cmath>
#include <numbers>
#include <variant>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace velmora::linux_platform {

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

QPointF qtPoint(Point p) { return {p.x, p.y}; }

QColor qtColor(Color c) {
    QColor color;
    color.setRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                  static_cast<float>(c.alpha));
    return color;
}

QString qtString(std::string_view text) {
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular: return QFont::Normal;
        case FontWeight::medium: return QFont::Medium;
        case FontWeight::semibold: return QFont::DemiBold;
    }
    return QFont::Normal;
}

// Whether the font's ten digits all advance the same width (tabular figures).
bool hasTabularDigits(const QFont& font, const QPaintDevice* device) {
    // Measured for the device that will be drawn on, as widths depend on its resolution.
    const QFontMetricsF metrics(font, device);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // The tolerance lets rounding pass; one digit of another width settles the answer.
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01) return false;
    }
    return true;
}

}  // namespace

QPainterPath qtPath(const Path& path) {
    QPainterPath out;
    // With winding fill, overlapping subpaths that turn the same way stay solid; Qt's default
    // odd-even rule would leave a hole where they overlap.
    out.setFillRule(Qt::WindingFill);
    for (const PathElement& element : path.elements()) {
        if (const auto* move = std::get_if<MoveTo>(&element)) {
            out.moveTo(qtPoint(move->to));
        } else if (const auto* line = std::get_if<LineTo>(&element)) {
            out.lineTo(qtPoint(line->to));
        } else if (const auto* quad = std::get_if<QuadTo>(&element)) {
            out.quadTo(qtPoint(quad->control), qtPoint(quad->to));
        } else if (const auto* arc = std::get_if<ArcTo>(&element)) {
            // Ours turn from +x toward +y, clockwise on a y-down screen; Qt's turn the
            // other way. arcTo draws the line to the arc's start itself.
            const QRectF box(arc->centre.x - arc->radius, arc->centre.y - arc->radius, 2 * arc->radius,
                             2 * arc->radius);
            // Qt wants degrees and the opposite sign: a start of 0 and a sweep of pi/2 become 0
            // and -90, which runs from the rightmost point of the circle to its lowest on screen.
            out.arcTo(box, -arc->startAngle * kDegreesPerRadian, -arc->sweep * kDegreesPerRadian);
        } else {
            out.closeSubpath();
        }
    }
    return out;
}

// The painter is used in place, not copied, so it must outlive the canvas.
QtCanvas::QtCanvas(QPainter& painter, SymbolLibrary& symbols) : painter_(painter), symbols_(symbols) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
}

void QtCanvas::save() { painter_.save(); }

void QtCanvas::restore() { painter_.restore(); }

void QtCanvas::translate(double dx, double dy) { painter_.translate(dx, dy); }

// The painter applies the newest transform to a point first: `about` moves to the origin, the turn
// happens there, and the first translation moves it back. So `about` itself stays where it is.
void QtCanvas::rotate(double radians, Point about) {
    // Qt's positive angles also turn clockwise on a y-down device.
    painter_.translate(about.x, about.y);
    painter_.rotate(radians * kDegreesPerRadian);
    painter_.translate(-about.x, -about.y);
}

// Same order as in rotate(): scaling by 2 about x = 10 takes x = 15 to 5, then 10, then 20.
void QtCanvas::scale(double sx, double sy, Point about) {
    painter_.translate(about.x, about.y);
    painter_.scale(sx, sy);
    painter_.translate(-about.x, -about.y);
}

// Multiplied rather than replaced, so nested fades combine: 0.5 inside 0.5 draws at 0.25.
void QtCanvas::applyOpacity(double opacity) { painter_.setOpacity(painter_.opacity() * opacity); }

void QtCanvas::fill(const Path& path, Color color) { painter_.fillPath(qtPath(path), qtColor(color)); }

const QFont& QtCanvas::qtFont(const Font& font) {
    // The device's resolution is not part of the key, so a cached font keeps the point size worked
    // out when it was first asked for.
    const auto key = std::make_tuple(font.size, font.weight, font.monospacedDigits);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;

    // Its resolution turns pixels into points: size 13 at 96 dots per inch becomes 13 * 72 / 96 =
    // 9.75 points.
    const QPaintDevice* device = painter_.device();
    QFont qt = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A point of the views is one logical pixel of the device.
    qt.setPointSizeF(font.size * 72.0 / device->logicalDpiY());
    qt.setWeight(qtWeight(font.weight));
    // The fixed-width font steps in only where the general font's digits differ in width, so that
    // changing numbers do not shift the text. It takes over the same size and weight.
    if (font.monospacedDigits && !hasTabularDigits(qt, device)) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(qt.pointSizeF());
        fixed.setWeight(qt.weight());
        qt = fixed;
    }
    return fonts_.emplace(key, qt).first->second;
}

Size QtCanvas::measureText(std::string_view text, const Font& font) {
    const QFontMetricsF metrics(qtFont(font), painter_.device());
    // The height is the font's own, whatever the text, so an empty string measures zero wide but a
    // full line high.
    return {metrics.horizontalAdvance(qtString(text)), metrics.height()};
}

void QtCanvas::drawText(std::string_view text, Point topLeft, const Font& font, Color color,
                        double maxWidth) {
    const QFont& qt = qtFont(font);
    const QFontMetricsF metrics(qt, painter_.device());
    QString line = qtString(text);
    // A maxWidth that is not finite sets no limit. Text that is too wide is cut at its end, and
    // the ellipsis counts toward the width.
    if (std::isfinite(maxWidth) && metrics.horizontalAdvance(line) > maxWidth) {
        line = metrics.elidedText(line, Qt::ElideRight, maxWidth);
    }
    painter_.setFont(qt);
    painter_.setPen(qtColor(color));
    // Qt places text by its baseline, so the ascent is added to get there from the top edge.
    painter_.drawText(QPointF(topLeft.x, topLeft.y + metrics.ascent()), line);
}

Size QtCanvas::measureSymbol(std::string_view name, const Font& font) {
    const SymbolShape* shape = symbols_.shape(name, font);
    // Without a shape the size is zero, and drawSymbol() draws nothing, so the two agree.
    if (!shape) return {};
    return {shape->size.width(), shape->size.height()};
}

void QtCanvas::drawSymbol(std::string_view name, Point topLeft, const Font& font, Color color) {
    const SymbolShape* shape = symbols_.shape(name, font);
    if (!shape) return;
    // Keeps the move to topLeft from shifting whatever is drawn next.
    painter_.save();
    painter_.translate(topLeft.x, topLeft.y);
    painter_.fillPath(shape->outline, qtColor(color));
    painter_.restore();
}

}  // namespace velmora::linux_platform
