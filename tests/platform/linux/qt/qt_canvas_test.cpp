/*
 * Draws through QtCanvas into small transparent images and judges the result by the alpha and
 * colour of single pixels and by the bounds of what was inked. paint() builds the image, painter,
 * symbol library and canvas, runs the caller's drawing on them and hands back the image, so tests
 * share no drawing state. Path tests choose pixels clearly inside or outside a shape, because
 * antialiased edges are neither opaque nor clear. Text and symbol tests also compare the measured
 * size with the ink, as the two have to agree for layout. Tray icons are made by symbolIcon()
 * without a canvas and rasterised at several sizes.
 */
#include "platform/linux/qt/qt_canvas.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "notch/notch_shape.hpp"
#include "notch/screen_map.hpp"
#include "platform/linux/qt/symbols.hpp"
#include "support/qt_on_xvfb.hpp"

namespace velmora::linux_platform {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Font kText{13, FontWeight::medium};

// The image starts fully transparent, so any alpha above zero comes from draw. The callback runs
// before paint() returns, which is why callers may capture locals by reference and carry
// measurements out through them.
QImage paint(int width, int height, const std::function<void(Canvas&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolLibrary symbols;
    QtCanvas canvas(painter, symbols);
    draw(canvas);
    return image;
}

int alpha(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
// Full coverage only: a pixel that an antialiased edge crosses fails both this and clear().
bool opaque(const QImage& image, int x, int y) { return alpha(image, x, y) == 255; }
bool clear(const QImage& image, int x, int y) { return alpha(image, x, y) == 0; }

// The bounds of every pixel with any ink; empty when there is none.
QRect ink(const QImage& image) {
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so the first
    // inked one starts the bounds. QRect's right() and bottom() are inclusive: an ink of QRect(10,
    // 10, 60, 60) has right() 69.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (alpha(image, x, y) > 0) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Appends a closed subpath, so one path can hold several squares. With y growing downwards the
// corners run clockwise, and two squares added this way wind in the same direction.
void addSquare(Path& path, double x, double y, double side) {
    path.moveTo({x, y});
    path.lineTo({x + side, y});
    path.lineTo({x + side, y + side});
    path.lineTo({x, y + side});
    path.close();
}

Path square(double x, double y, double side) {
    Path path;
    addSquare(path, x, y, side);
    return path;
}

// The squares span 10 to 50 and 30 to 70 on both axes. Pixel (40, 40) lies in both and has winding
// 2, which an even-odd fill would leave empty. Pixel (60, 20) is within the common bounds but in
// neither square.
TEST(QtCanvas, FillsWithNonZeroWindingInTheColourAsked) {
    Path two = square(10, 10, 40);
    addSquare(two, 30, 30, 40);
    const QImage image = paint(100, 100, [&](Canvas& c) { c.fill(two, kRed); });
    EXPECT_EQ(image.pixel(20, 20), qRgba(255, 0, 0, 255));
    EXPECT_TRUE(opaque(image, 40, 40)) << "the overlap of two squares wound alike stays filled";
    EXPECT_TRUE(clear(image, 5, 5));
    EXPECT_TRUE(clear(image, 60, 20));
    EXPECT_EQ(ink(image), QRect(10, 10, 60, 60));
}

TEST(QtCanvas, QuadraticCurvesGiveTheNotchItsFlaresAndRoundCorners) {
    const Path body = NotchShape{10, 6}.path({0, 0, 268, 32});
    const QImage image = paint(268, 32, [&](Canvas& c) { c.fill(body, kRed); });
    EXPECT_TRUE(opaque(image, 134, 16));
    EXPECT_TRUE(opaque(image, 20, 28));
    // The left flare: the top row reaches the corner, a little lower the side is inset.
    EXPECT_GT(alpha(image, 1, 0), 0);
    EXPECT_TRUE(opaque(image, 6, 1));
    EXPECT_TRUE(clear(image, 2, 4));
    EXPECT_TRUE(clear(image, 3, 16));
    // The lower corners are rounded, the right side mirrors the left.
    EXPECT_TRUE(clear(image, 7, 31));
    // In an image 268 wide, column x mirrors to 267 - x, so 7 pairs with 260 here and 6 with 261
    // below.
    EXPECT_TRUE(clear(image, 260, 31));
    EXPECT_TRUE(clear(image, 265, 16));
    EXPECT_TRUE(opaque(image, 261, 1));
}

TEST(QtCanvas, TangentArcsTurnTheWayTheCoreComputesThem) {
    // The screen map's outline rounds its corners with tangent arcs of radius 6.86. An
    // arc drawn the wrong way round loops away from its corner and leaves the corner's
    // inside empty.
    const QImage map = paint(156, 98, [](Canvas& c) { c.fill(screenOutline({0, 0, 156, 98}), kRed); });
    // Ink in the full box shows that the outline reaches all four edges. It cannot show spill
    // beyond them, because the image is no larger than the outline.
    EXPECT_EQ(ink(map), QRect(0, 0, 156, 98));
    // With the arc's centre at (6.86, 6.86), the corner pixel's centre (0.5, 0.5) is about 9 away
    // and so outside the rounding. Pixel (3, 2), centred at (3.5, 2.5), is about 5.5 away and has
    // to be filled. The other corners mirror these two.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {155, 0}, {155, 97}, {0, 97}})
        EXPECT_TRUE(clear(map, x, y)) << x << "," << y;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 2}, {152, 2}, {152, 95}, {3, 95}})
        EXPECT_TRUE(opaque(map, x, y)) << x << "," << y;
    EXPECT_TRUE(clear(map, 78, 2)) << "the notch hangs from the top edge";
    EXPECT_TRUE(opaque(map, 78, 50));
}

TEST(QtCanvas, RotatesClockwiseAboutThePointAndMultipliesOpacity) {
    Path bar;
    bar.moveTo({50, 48});
    bar.lineTo({90, 48});
    bar.lineTo({90, 52});
    bar.lineTo({50, 52});
    bar.close();
    const QImage turned = paint(100, 100, [&](Canvas& c) {
        c.save();
        // The bar covers x 50 to 90 and y 48 to 52. Turned clockwise about (50, 50) it covers x 48
        // to 52 and y 50 to 90, so (50, 85) is inked and (85, 50) is not.
        c.rotate(std::numbers::pi / 2, {50, 50});
        c.fill(bar, kRed);
        c.restore();
        c.save();
        // Opacities multiply: 0.5 * 0.5 * 255 is about 64, where a second call that replaced the
        // first would leave about 128.
        c.applyOpacity(0.5);
        c.applyOpacity(0.5);
        c.fill(square(0, 0, 10), kWhite);
        c.restore();
        c.fill(square(90, 0, 10), kWhite);
    });
    EXPECT_TRUE(opaque(turned, 50, 85)) << "a bar pointing right points down after a quarter turn";
    EXPECT_TRUE(clear(turned, 85, 50));
    EXPECT_NEAR(alpha(turned, 5, 5), 64, 2);
    EXPECT_TRUE(opaque(turned, 95, 5)) << "restore ends the opacity";
}

TEST(QtCanvas, TextSitsBelowItsTopLeftAndIsCutWithAnEllipsisAtItsWidth) {
    const std::string title = "Apple Watch Ultra 2 of the Desk";
    Size measured;
    const QImage whole = paint(400, 40, [&](Canvas& c) {
        // Measured on the same canvas and with the same font as the drawing, so the checks below
        // tie measureText() to the ink that drawText() leaves.
        measured = c.measureText(title, kText);
        c.drawText(title, {10, 10}, kText, kWhite, Canvas::kUnlimited);
    });
    const QImage cut = paint(400, 40, [&](Canvas& c) { c.drawText(title, {10, 10}, kText, kWhite, 80); });

    EXPECT_GT(measured.width, 150);
    EXPECT_NEAR(measured.height, 13 * 1.17, 3);
    const QRect wholeInk = ink(whole);
    EXPECT_GE(wholeInk.left(), 10);
    EXPECT_GE(wholeInk.top(), 10);
    EXPECT_LE(wholeInk.bottom(), 10 + measured.height);
    EXPECT_NEAR(wholeInk.right(), 10 + measured.width, 3);

    const QRect cutInk = ink(cut);
    EXPECT_FALSE(cutInk.isEmpty());
    // The width limit counts from the text's left edge at x = 10, so the ink may reach 90. The
    // lower bound of 50 rules out a cut that drops far more than the limit demands.
    EXPECT_LE(cutInk.right(), 10 + 80);
    EXPECT_GT(cutInk.right(), 10 + 40) << "the cut text still fills most of its width";
}

// The three texts differ only in their digits, so a difference in width could only come from
// those. A 1 is narrower than an 8 in many proportional fonts, and a changing readout would then
// shift sideways.
TEST(QtCanvas, MonospacedDigitsAllTakeOneWidth) {
    const Font figures{12, FontWeight::regular, true};
    // Nothing is drawn and the image is dropped; paint() is used only to get a canvas to measure
    // with.
    paint(10, 10, [&](Canvas& c) {
        const double ones = c.measureText("+11.1\u00b0", figures).width;
        EXPECT_DOUBLE_EQ(c.measureText("+88.8\u00b0", figures).width, ones);
        EXPECT_DOUBLE_EQ(c.measureText("+40.7\u00b0", figures).width, ones);
    });
}

// Every symbol the notch view, the watch card and the status item ask for.
const std::vector<std::string> kCoreSymbols{
    "applewatch",        "applewatch.slash",   "scope",
    "pause.fill",        "play.fill",          "pin",
    "pin.fill",          "cursorarrow",        "cursorarrow.rays",
    "arrow.left.and.right", "arrow.up.and.down", "waveform",
    "battery.0percent",  "battery.25percent",  "battery.50percent",
    "battery.75percent", "battery.100percent", "battery.100percent.bolt",
};

TEST(Symbols, EveryNameTheCoreUsesIsDrawnInsideItsBoxAtTheSmallestSize) {
    // Names and order both have to match, so a symbol added to the library also needs its place in
    // kCoreSymbols.
    EXPECT_EQ(std::vector<std::string>(symbolNames().begin(), symbolNames().end()), kCoreSymbols);
    for (const std::string& name : kCoreSymbols) {
        for (const Font& font : {Font{11, FontWeight::medium}, Font{14, FontWeight::regular}}) {
            Size box;
            const QImage image = paint(40, 40, [&](Canvas& c) {
                box = c.measureSymbol(name, font);
                c.drawSymbol(name, {10, 10}, font, kWhite);
            });
            const QRect drawn = ink(image);
            // Counts pixels at least about half covered, so a symbol that is only a faint smear
            // fails. In a box of 11 by 11 the limit is 0.12 * 121, so at least 15 such pixels are
            // needed.
            int solid = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) solid += alpha(image, x, y) >= 128;
            EXPECT_GT(box.width, 0.5 * font.size) << name;
            // The longer side follows the font size within 35 percent: for size 11, between 7.15
            // and 14.85.
            EXPECT_NEAR(std::max(box.width, box.height), font.size, 0.35 * font.size) << name;
            EXPECT_GT(solid, 0.12 * box.width * box.height) << name << " at " << font.size;
            // The symbol is drawn at (10, 10), and its box is widened by one pixel on each side to
            // admit antialiased edges.
            EXPECT_TRUE(QRectF(9, 9, box.width + 2, box.height + 2).contains(QRectF(drawn))) << name;
        }
    }
}

TEST(Symbols, PinsAndBatteriesAreTellApart) {
    // Sums alpha instead of counting pixels, so partly covered edges weigh in and small
    // differences in fill still show.
    auto inkOf = [](const std::string& name) {
        const QImage image = paint(40, 40, [&](Canvas& c) { c.drawSymbol(name, {5, 5}, {14}, kWhite); });
        int sum = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) sum += alpha(image, x, y);
        return sum;
    };
    EXPECT_GT(inkOf("pin.fill"), inkOf("pin"));
    EXPECT_LT(inkOf("battery.0percent"), inkOf("battery.25percent"));
    EXPECT_LT(inkOf("battery.25percent"), inkOf("battery.50percent"));
    EXPECT_LT(inkOf("battery.50percent"), inkOf("battery.75percent"));
    EXPECT_LT(inkOf("battery.75percent"), inkOf("battery.100percent"));
    EXPECT_NE(inkOf("battery.100percent.bolt"), inkOf("battery.100percent"));
}

TEST(Symbols, AnUnknownNameTakesNoRoomAndDrawsNothing) {
    // Starts at a size that is not zero, so the check below proves that measureSymbol() returned
    // zero for the unknown name.
    Size box{1, 1};
    const QImage image = paint(30, 30, [&](Canvas& c) {
        box = c.measureSymbol("heart.fill", {12});
        c.drawSymbol("heart.fill", {5, 5}, {12}, kWhite);
    });
    EXPECT_EQ(box, (Size{0, 0}));
    EXPECT_TRUE(ink(image).isEmpty());
    EXPECT_FALSE(hasSymbol("heart.fill"));
    EXPECT_TRUE(symbolIcon("heart.fill", Qt::black).isNull());
}

TEST(Symbols, TrayIconsComeInTheColourAskedAndDimmedAtHalfOpacity) {
    for (const double opacity : {1.0, 0.5}) {
        const QIcon icon = symbolIcon("cursorarrow.rays", QColor(20, 40, 60), opacity);
        for (const int side : {16, 22, 32}) {
            // ARGB32 keeps colour separate from alpha, so red reads near 20 at half opacity too,
            // where a premultiplied value would be near 10.
            const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(side, side));
            // The pixel with the highest alpha is the one the symbol covers best. Its alpha gives
            // the icon's opacity, 127.5 within 2 at one half, and its colour suffers least from
            // rounding.
            int strongest = 0;
            QRgb strongestPixel = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    if (qAlpha(image.pixel(x, y)) > strongest) {
                        strongest = qAlpha(image.pixel(x, y));
                        strongestPixel = image.pixel(x, y);
                    }
                }
            }
            EXPECT_NEAR(strongest, 255 * opacity, 2) << side;
            EXPECT_NEAR(qRed(strongestPixel), 20, 2);
            EXPECT_NEAR(qBlue(strongestPixel), 60, 2);
            EXPECT_GT(ink(image).width(), side / 2) << side;
        }
    }
}

}  // namespace
}  // namespace velmora::linux_platform
