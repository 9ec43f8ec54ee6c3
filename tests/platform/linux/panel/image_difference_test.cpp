/*
 * Checks that the difference of two images of one size is the smallest rectangle around the pixels
 * that differ, however faint, and a null rectangle when none does. Each case alters single pixels
 * in a copy of a transparent image and compares the copy with the original.
 */
#include "platform/linux/panel/image_difference.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <QImage>

namespace velmora::linux_platform {
namespace {

TEST(ImageDifference, BoundsEveryChangedPixelFaintOnesToo) {
    struct Pixel {
        int x;
        int y;
        QRgb value;
    };
    struct Case {
        const char* what;
        std::vector<Pixel> changes;
        QRect bounds;
    };
    // Both end pixels count: changes at x 2 and 17 span 16 columns, and at y 1 and 7 span 7 rows.
    const Case cases[] = {
        {"nothing changed", {}, QRect()},
        {"one opaque pixel", {{5, 3, qRgba(0, 0, 0, 255)}}, QRect(5, 3, 1, 1)},
        {"a faint pixel, which no opaque body holds", {{0, 9, qRgba(1, 1, 1, 3)}}, QRect(0, 9, 1, 1)},
        {"two corners", {{0, 0, qRgba(0, 0, 0, 255)}, {19, 9, qRgba(0, 0, 0, 128)}}, QRect(0, 0, 20, 10)},
        {"left on a lower row, right on a higher one", {{2, 7, 0xff000000}, {17, 1, 0xff000000}}, QRect(2, 1, 16, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage before(20, 10, QImage::Format_ARGB32_Premultiplied);
        before.fill(Qt::transparent);
        QImage after = before.copy();
        for (const Pixel& p : c.changes) after.setPixel(p.x, p.y, p.value);
        EXPECT_EQ(differingPixels(before, after), c.bounds);
    }
}

}  // namespace
}  // namespace velmora::linux_platform
