/*
 * Checks the SVG text written for paths and for recorded canvas operations, using two tables of
 * cases. Path cases compare the whole path data, so number formatting and command order count.
 * Drawing cases record calls on a SimCanvas, pass its operations to svgDrawing(), and look for one
 * expected element in the result.
 */
#include "svg_drawing.hpp"

#include <functional>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/sim_canvas.hpp"

namespace velmora {
namespace {

// `name` becomes part of the test's name, so it must be unique in its table and use only letters,
// digits and underscores.
struct PathCase {
    const char* name;
    std::function<Path()> build;
    std::string data;
};

class SvgPathDataTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SvgPathDataTest, WritesTheElementsAsSvgCommands) { EXPECT_EQ(svgPathData(GetParam().build()), GetParam().data); }

INSTANTIATE_TEST_SUITE_P(
    Paths, SvgPathDataTest,
    ::testing::Values(
        // On a y-down screen, from heading right to heading down turns clockwise.
        PathCase{"clockwise_corner",
                 [] {
                     Path p;
                     p.moveTo({0, 0});
                     // At a right angle the arc touches both sides one radius from the corner:
                     // with radius 5 at (20, 0) the line stops at (15, 0) and the arc ends at (20,
                     // 5). The last flag before the end point, 1, means clockwise.
                     p.tangentArc({20, 0}, {20, 10}, 5);
                     return p;
                 },
                 "M 0 0 L 15 0 A 5 5 0 0 1 20 5"},
        PathCase{"anticlockwise_corner",
                 [] {
                     Path p;
                     p.moveTo({0, 0});
                     // Turning up instead of down flips the sweep flag to 0, and the arc ends at
                     // (10, -5).
                     p.tangentArc({10, 0}, {10, -10}, 5);
                     return p;
                 },
                 "M 0 0 L 5 0 A 5 5 0 0 0 10 -5"},
        PathCase{"curve_and_close",
                 [] {
                     Path p;
                     // Numbers are rounded to three decimals without trailing zeros, and -0.0001
                     // must come out as 0, not -0.
                     p.moveTo({0.1234, -0.0001});
                     p.quadTo({5, 5}, {12.5, 0});
                     p.close();
                     return p;
                 },
                 "M 0.123 0 Q 5 5 12.5 0 Z"}),
    [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

// `element` is searched for as a substring, so a case fixes its own element exactly but not the
// text around it.
struct DrawingCase {
    const char* name;
    std::function<void(sim::SimCanvas&)> draw;
    std::string element;
};

class SvgDrawingTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(SvgDrawingTest, WritesEachOperationWithItsPlacement) {
    sim::SimCanvas canvas;
    GetParam().draw(canvas);
    const std::string svg = svgDrawing(canvas.ops(), {100, 50});
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\""));
    EXPECT_NE(svg.find(GetParam().element), std::string::npos) << svg;
}

// Three corners and a close, which give the data "M 0 0 L 4 0 L 4 4 Z".
Path square() {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({4, 0});
    p.lineTo({4, 4});
    p.close();
    return p;
}

// SVG places text by its baseline, so the text drawn at y 3 with size 10 is written at y 12.5. The
// text to be cut starts with a letter of two UTF-8 bytes, so counting bytes instead of code points
// would cut it elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Operations, SvgDrawingTest,
    ::testing::Values(
        DrawingCase{"fill_moved_and_faded",
                    [](sim::SimCanvas& c) {
                        c.translate(10, 20);
                        c.applyOpacity(0.5);
                        // The canvas opacity and the colour's alpha multiply into one attribute,
                        // 0.5 × 0.5 = 0.25, and green 0.5 × 255 = 127.5 rounds to 128.
                        c.fill(square(), {1, 0.5, 0, 0.5});
                    },
                    "<path d=\"M 0 0 L 4 0 L 4 4 Z\" fill=\"rgb(255,128,0)\" transform=\"matrix(1 0 0 1 10 20)\" "
                    "opacity=\"0.25\"/>"},
        DrawingCase{"text_escaped_on_its_baseline",
                    [](sim::SimCanvas& c) { c.drawText("Tom & <Jerry>", Point{2, 3}, Font{10, FontWeight::semibold}, Color{1, 1, 1, 1}, Canvas::kUnlimited); },
                    "<text x=\"2\" y=\"12.5\" font-family=\"monospace\" font-size=\"10\" font-weight=\"600\" "
                    "fill=\"rgb(255,255,255)\">Tom &amp; &lt;Jerry&gt;</text>"},
        // 6 points a code point: five of them and the ellipsis fill the 36 points.
        DrawingCase{"text_cut_with_an_ellipsis",
                    [](sim::SimCanvas& c) { c.drawText("\u00e9bcdefghij", Point{0, 0}, Font{10}, Color{0, 0, 0, 1}, 36); },
                    ">\u00e9bcde\u2026</text>"},
        DrawingCase{"symbol_as_its_named_box_turned",
                    [](sim::SimCanvas& c) {
                        // A quarter turn about (10, 10) maps (x, y) to (20 - y, x), which keeps
                        // that point fixed. The cosine of the floating-point angle is not exactly
                        // zero, yet must be written as 0.
                        c.rotate(std::numbers::pi / 2, {10, 10});
                        // The 12-point box is inset by half the stroke width, so the outline's
                        // outer edge runs from 10 to 22.
                        c.drawSymbol("pin.fill", {10, 10}, Font{12}, Color{0, 0, 0, 1});
                    },
                    "<rect x=\"10.5\" y=\"10.5\" width=\"11\" height=\"11\" rx=\"3\" fill=\"none\" "
                    "stroke=\"rgb(0,0,0)\" stroke-width=\"1\" transform=\"matrix(0 1 -1 0 20 0)\">"
                    "<title>pin.fill</title></rect>"}),
    [](const ::testing::TestParamInfo<DrawingCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velmora
