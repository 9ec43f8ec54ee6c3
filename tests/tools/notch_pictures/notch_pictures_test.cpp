/*
 * Checks the notch pictures by their pixels: each list of drawing operations becomes an SVG file,
 * rsvg-convert turns that into a PNG, and the images are compared. Every picture is rastered three
 * times, as bare backdrop, with its first operation only, and whole. The differences between these
 * show where the body lies and whether the content stays inside it. The files live in a temporary
 * directory made and removed around the test.
 */
#include "notch_pictures.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <QImage>
#include <QRect>

#include "notch/notch_controller.hpp"
#include "svg_drawing.hpp"

namespace velmora {
namespace {

// Row i is compared with picture i, so the rows follow the order of notchPictures(). A centred
// body has x = (700 - width) / 2: width 268 gives 216.
struct Expected {
    const char* name;
    NotchMode mode;
    Rect body;
};

// The panel is 700 wide; each body is centred on it, under a 200 × 32 notch.
constexpr Expected kExpected[] = {
    {"collapsed", NotchMode::collapsed, {216, 0, 268, 32}},
    {"toast", NotchMode::toast, {165, 0, 370, 74}},
    {"expanded", NotchMode::expanded, {120, 0, 460, 196}},
    {"pinned", NotchMode::expanded, {120, 0, 460, 196}},
    {"question", NotchMode::question, {165, 0, 370, 116}},
};

class NotchPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pictures-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // The drawing as an SVG file rasterised by librsvg, one pixel a point.
    QImage raster(const std::vector<sim::DrawOp>& ops, const std::string& name) {
        const std::filesystem::path svg = directory_ / (name + ".svg");
        const std::filesystem::path png = directory_ / (name + ".png");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the converter reads it.
        std::ofstream(svg) << svgDrawing(ops, NotchController::kPanelSize);
        const std::string command = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // One common format makes pixel values comparable. If the PNG cannot be loaded the image
        // is null, which the size check in the test catches.
        return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    }

    std::filesystem::path directory_;
};

// The smallest rectangle holding every pixel that differs between two images.
QRect differing(const QImage& a, const QImage& b) {
    // Starts null, and stays so for identical images. The loops follow the size of `a`, so `b`
    // must be at least as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

int differingCount(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST_F(NotchPicturesTest, EachModeShowsItsBodyAtTheTopCentreAndItsContentWithinIt) {
    const std::vector<NotchPicture> pictures = notchPictures();
    ASSERT_EQ(pictures.size(), std::size(kExpected));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const NotchPicture& picture = pictures[i];
        const Expected& expected = kExpected[i];
        SCOPED_TRACE(picture.name);
        EXPECT_EQ(picture.name, expected.name);
        EXPECT_EQ(picture.mode, expected.mode);
        EXPECT_EQ(picture.body, expected.body);

        const QImage backdrop = raster({}, picture.name + "-backdrop");
        // Relies on the first operation being the one that fills the body.
        const QImage body = raster({picture.ops.front()}, picture.name + "-body");
        const QImage whole = raster(picture.ops, picture.name);
        // Fatal, because the pixel comparisons below need images of the full panel size.
        ASSERT_EQ(whole.size(), QSize(700, 260));
        const QRect bodyBox(static_cast<int>(expected.body.x), static_cast<int>(expected.body.y),
                            static_cast<int>(expected.body.width), static_cast<int>(expected.body.height));
        EXPECT_EQ(differing(backdrop, body), bodyBox);
        // Content painted outside the body would enlarge this box, so equality also rules out any
        // spill.
        EXPECT_EQ(differing(backdrop, whole), bodyBox);
        EXPECT_EQ(qGray(body.pixel(bodyBox.center())), 0);
        // The watch symbol and the status dot at least, inside the body.
        EXPECT_GT(differingCount(body, whole), 40);
        EXPECT_TRUE(bodyBox.contains(differing(body, whole)));
    }
}

}  // namespace
}  // namespace velmora
