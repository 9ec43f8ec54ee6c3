/*
 * Turns a list of recorded drawing operations into SVG text. svgDrawing() visits the operations in
 * order and the `write` overload for each type emits one element, so later operations paint over
 * earlier ones as on the canvas. The overloads share helpers for numbers, colour and placement,
 * and fills get their outline from svgPathData().
 */
#include "svg_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string_view>
#include <variant>

#include "svg_text.hpp"

namespace velmora {

namespace {

constexpr const char* kBackdrop = "#e4e6ea";
// Of the font size: where the baseline sits below the top of a 1.2-high line.
constexpr double kBaseline = 0.95;
constexpr const char* kEllipsis = "\u2026";

// Three decimals with the tail trimmed: 12.500 becomes 12.5. The zeros stop at the decimal point,
// which is then dropped, so 100.000 becomes 100 and not 1.
std::string number(double value) {
    std::string text = svg::fixed(value, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string point(Point p) { return number(p.x) + " " + number(p.y); }

// Channels outside 0 to 1 are clamped first, and 0.5 becomes 128. Alpha is not written here:
// placement() folds it into the opacity.
std::string rgb(const Color& color) {
    const auto channel = [](double c) { return std::lround(std::clamp(c, 0.0, 1.0) * 255); };
    return "rgb(" + std::to_string(channel(color.red)) + "," + std::to_string(channel(color.green)) + "," +
           std::to_string(channel(color.blue)) + ")";
}

// The transform and opacity every operation carries, as attributes.
std::string placement(const sim::Transform& t, double opacity, double alpha) {
    std::string out;
    // The identity is left out to keep the file short. Otherwise the six numbers go in the order
    // SVG's matrix() expects, column by column with the shift last.
    if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1 || t.tx != 0 || t.ty != 0) {
        out += " transform=\"matrix(" + number(t.a) + " " + number(t.b) + " " + number(t.c) + " " +
               number(t.d) + " " + number(t.tx) + " " + number(t.ty) + ")\"";
    }
    if (opacity * alpha != 1) out += " opacity=\"" + number(opacity * alpha) + "\"";
    return out;
}

// The first `count` code points of a UTF-8 text.
std::string_view leading(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point, so only first bytes are counted and
        // the cut never splits a character. For "aéb" and a count of 2, the cut comes at the "b",
        // after three bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

// What the line shows: all of it, or as many code points as fit before the ellipsis.
std::string shown(const sim::TextOp& op) {
    // The test for empty text also keeps the division below from having zero code points.
    if (!op.truncated || op.text.empty()) return op.text;
    const std::size_t total = sim::SimCanvas::codePoints(op.text);
    const double advance = op.size.width / static_cast<double>(total);
    // The 1 taken off is the ellipsis's own place. Ten code points 60 wide advance 6 each; in a
    // width of 45 that leaves 6.5, so 6 are kept, and with the ellipsis they take 42.
    const double room = op.maxWidth / advance - 1;
    // With no room to spare the line is the ellipsis alone. The test also keeps a negative number
    // from being converted to an unsigned one.
    const auto kept = room > 0 ? static_cast<std::size_t>(std::floor(room)) : std::size_t{0};
    return std::string(leading(op.text, kept)) + kEllipsis;
}

const char* weight(FontWeight w) {
    switch (w) {
        case FontWeight::regular: return "400";
        case FontWeight::medium: return "500";
        case FontWeight::semibold: return "600";
    }
    return "400";
}

void write(std::ostream& out, const sim::FillOp& op) {
    out << "<path d=\"" << svgPathData(op.path) << "\" fill=\"" << rgb(op.color) << "\""
        << placement(op.transform, op.opacity, op.color.alpha) << "/>\n";
}

void write(std::ostream& out, const sim::TextOp& op) {
    // SVG places text by its baseline, not its top: a 20-point text at y 10 is written at 10 +
    // 0.95 * 20 = 29.
    out << "<text x=\"" << number(op.topLeft.x) << "\" y=\"" << number(op.topLeft.y + kBaseline * op.font.size)
        << "\" font-family=\"monospace\" font-size=\"" << number(op.font.size) << "\" font-weight=\""
        << weight(op.font.weight) << "\" fill=\"" << rgb(op.color) << "\""
        << placement(op.transform, op.opacity, op.color.alpha) << ">" << svg::xmlEscaped(shown(op))
        << "</text>\n";
}

void write(std::ostream& out, const sim::SymbolOp& op) {
    // SVG centres a stroke on the edge, so the rectangle is drawn in by half a stroke to keep its
    // outside on the symbol's box. A box 24 wide gets a stroke of 2 and a rectangle 22 wide,
    // starting 1 in.
    const double stroke = op.size.width / 12;
    out << "<rect x=\"" << number(op.topLeft.x + stroke / 2) << "\" y=\"" << number(op.topLeft.y + stroke / 2)
        << "\" width=\"" << number(op.size.width - stroke) << "\" height=\"" << number(op.size.height - stroke)
        << "\" rx=\"" << number(op.size.width / 4) << "\" fill=\"none\" stroke=\"" << rgb(op.color)
        << "\" stroke-width=\"" << number(stroke) << "\""
        << placement(op.transform, op.opacity, op.color.alpha) << "><title>" << svg::xmlEscaped(op.name)
        << "</title></rect>\n";
}

}  // namespace

std::string svgPathData(const Path& path) {
    std::string d;
    const auto command = [&d](std::string_view text) {
        if (!d.empty()) d += ' ';
        d += text;
    };
    for (const PathElement& element : path.elements()) {
        if (const auto* m = std::get_if<MoveTo>(&element)) command("M " + point(m->to));
        if (const auto* l = std::get_if<LineTo>(&element)) command("L " + point(l->to));
        if (const auto* q = std::get_if<QuadTo>(&element)) command("Q " + point(q->control) + " " + point(q->to));
        if (std::holds_alternative<ClosePath>(element)) command("Z");
        const auto* arc = std::get_if<ArcTo>(&element);
        if (!arc) continue;
        // An SVG arc starts at the current point, so a line leads to the arc's start first; it has
        // no length if the path is already there.
        command("L " + point(arc->start));
        // Tangent arcs turn less than half a turn: never SVG's large arc. Its sweep flag
        // 1 turns toward positive angles, as a positive sweep does.
        command("A " + number(arc->radius) + " " + number(arc->radius) + " 0 0 " + (arc->sweep > 0 ? "1 " : "0 ") +
                point(arc->end));
    }
    return d;
}

std::string svgDrawing(const std::vector<sim::DrawOp>& ops, Size size) {
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(size.width) << "\" height=\""
        << number(size.height) << "\" viewBox=\"0 0 " << number(size.width) << " " << number(size.height)
        << "\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"" << kBackdrop << "\"/>\n";
    // The overload is picked at compile time for each type in the variant, so a new kind of
    // operation does not compile until it has its own `write`.
    for (const sim::DrawOp& op : ops) std::visit([&out](const auto& typed) { write(out, typed); }, op);
    out << "</svg>\n";
    return out.str();
}

}  // namespace velmora
