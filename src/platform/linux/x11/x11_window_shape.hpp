#pragma once

#include <vector>

class QImage;
// Xlib's own name for Display; its header stays out of ours (its macros clash with Qt).
struct _XDisplay;

namespace velmora::linux_platform {

// A rectangle of a window's shape, in device pixels of the window.
struct ShapeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

// Where the image is at least half opaque, as bands of rectangles sorted by y, then x:
// consecutive rows with the same runs share one band.
std::vector<ShapeRect> opaqueBands(const QImage& image);

// The X shape extension's two shapes of a window: what shows of it, and where it takes
// pointer input. Calls go through the display's connection and are flushed.
enum class ShapeKind { bounding, input };
void setWindowShape(_XDisplay* display, unsigned long window, ShapeKind kind,
                    const std::vector<ShapeRect>& rects);
// Shows the whole window again.
void resetBoundingShape(_XDisplay* display, unsigned long window);

// Whether a compositing manager runs on the display's default screen: someone owns
// the _NET_WM_CM_S<screen> selection. Without one, transparent pixels show black.
bool compositorRunning(_XDisplay* display);

}  // namespace velmora::linux_platform
