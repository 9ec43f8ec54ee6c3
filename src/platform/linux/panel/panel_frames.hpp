#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QRect>
#include <QTimer>

#include "platform/geometry.hpp"
#include "platform/linux/qt/symbols.hpp"
#include "platform/linux/x11/x11_window_shape.hpp"  // ShapeRect
#include "platform/panel_window.hpp"

namespace velmora::linux_platform {

// The frames of the notch panel, for either of its surfaces. Pacing: a frame asked for
// is drawn at the next turn of Qt's loop, and one asked for while a frame is being drawn
// follows at the frame pace (about 60 a second) instead of at once. Rendering: each frame
// is drawn into an image of its own; what differs from the frame shown is the damage,
// and the shown frame's opaque pixels make the body. Main thread only.
class PanelFrames {
public:
    // `draw` draws a frame when one is due: it calls render() when it can.
    explicit PanelFrames(std::function<void()> draw);
    PanelFrames(const PanelFrames&) = delete;
    PanelFrames& operator=(const PanelFrames&) = delete;

    void setNeedsDisplay();

    // Draws `content` at `view` (points) into `pixels` at `ratio` pixels per point; the
    // pixels that changed from the frame shown, which it then becomes; empty when none did.
    QRect render(PanelContent& content, Size view, QSize pixels, double ratio);
    // The frame shown: its pixels and its opaque bands (pixels).
    const QImage& shown() const { return shown_; }
    const std::vector<ShapeRect>& body() const { return body_; }
    // The next frame is drawn whole (the surface's scale changed).
    void redrawWhole() { shown_ = QImage(); }

private:
    void draw();

    std::function<void()> draw_;
    QTimer next_;
    bool rendering_ = false;
    bool pending_ = false;
    SymbolLibrary symbols_;
    QImage shown_;
    QImage drawn_;
    std::vector<ShapeRect> body_;
};

}  // namespace velmora::linux_platform
