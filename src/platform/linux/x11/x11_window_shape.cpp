/*
 * Turns an image's alpha into rectangles and passes rectangles to the X shape extension.
 * opaqueBands() reads each row through runsOf() and merges equal neighbours; the resulting order
 * is what setWindowShape() promises the server with YXBanded, so a list from elsewhere must be
 * banded the same way. Nothing is kept between calls.
 */
#include "platform/linux/x11/x11_window_shape.hpp"

#include <string>
#include <utility>

#include <QImage>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace velmora::linux_platform {

namespace {

constexpr int kHalfOpaque = 128;

using Runs = std::vector<std::pair<int, int>>;  // [begin, end) of opaque pixels

// Alphas 0, 200, 255, 90, 128 give the runs [1, 3) and [4, 5); a fully transparent row gives none.
void runsOf(const QImage& image, int y, Runs& runs) {
    runs.clear();
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    int x = 0;
    while (x < width) {
        while (x < width && qAlpha(row[x]) < kHalfOpaque) ++x;
        const int begin = x;
        while (x < width && qAlpha(row[x]) >= kHalfOpaque) ++x;
        if (x > begin) runs.emplace_back(begin, x);
    }
}

}  // namespace

std::vector<ShapeRect> opaqueBands(const QImage& source) {
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied ||
                                 source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<ShapeRect> bands;
    Runs band, row;
    int bandTop = 0;
    // Emits the open band down to `bottom`, exclusive. If rows 0 and 1 hold the run [2, 5) and row
    // 2 is clear, flush(2) adds {2, 0, 3, 2}, and the calls with an empty band add nothing.
    auto flush = [&](int bottom) {
        for (const auto& [begin, end] : band) bands.push_back({begin, bandTop, end - begin, bottom - bandTop});
    };
    for (int y = 0; y < image.height(); ++y) {
        runsOf(image, y, row);
        if (row == band) continue;
        flush(y);
        std::swap(band, row);
        bandTop = y;
    }
    // The last band has no differing row after it to close it.
    flush(image.height());
    return bands;
}

void setWindowShape(Display* display, unsigned long window, ShapeKind kind,
                    const std::vector<ShapeRect>& rects) {
    std::vector<XRectangle> xRects;
    xRects.reserve(rects.size());
    for (const ShapeRect& r : rects) {
        xRects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                          static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)});
    }
    // An empty list sets an empty shape, not the default one: nothing of the window shows, or
    // nothing of it takes input.
    XShapeCombineRectangles(display, window, kind == ShapeKind::input ? ShapeInput : ShapeBounding, 0, 0,
                            xRects.data(), static_cast<int>(xRects.size()), ShapeSet, YXBanded);
    XFlush(display);
}

void resetBoundingShape(Display* display, unsigned long window) {
    // A mask of None removes the shape, which an empty rectangle list would not do.
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(display);
}

bool compositorRunning(Display* display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

}  // namespace velmora::linux_platform
