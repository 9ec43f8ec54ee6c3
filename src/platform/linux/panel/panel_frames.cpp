/*
 * Turns requests for display into paced calls of the owner's callback, and keeps two images so
 * that each render can report what changed. setNeedsDisplay queues draw() or starts the timer,
 * draw() runs the callback, and render() draws into one image, compares it with the other and
 * swaps them when they differ.
 */
#include "platform/linux/panel/panel_frames.hpp"

#include <utility>

#include <QMetaObject>
#include <QPainter>

#include "platform/linux/panel/image_difference.hpp"
#include "platform/linux/qt/qt_canvas.hpp"

namespace velmora::linux_platform {
namespace {

// While something moves, frames follow one another at about this pace.
constexpr int kFrameIntervalMs = 16;

}  // namespace

PanelFrames::PanelFrames(std::function<void()> draw) : draw_(std::move(draw)) {
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    next_.setInterval(kFrameIntervalMs);
    QObject::connect(&next_, &QTimer::timeout, [this] { this->draw(); });
}

void PanelFrames::setNeedsDisplay() {
    // Asked from within a frame: the next one follows at the frame pace, not at once.
    if (rendering_) {
        if (!next_.isActive()) next_.start();
        return;
    }
    // Further requests made before the queued draw runs are folded into it.
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(&next_, [this] { draw(); }, Qt::QueuedConnection);
}

void PanelFrames::draw() {
    // Cleared before the callback, so that a request made during it but outside content.draw()
    // queues another frame.
    pending_ = false;
    draw_();
}

QRect PanelFrames::render(PanelContent& content, Size view, QSize pixels, double ratio) {
    if (drawn_.size() != pixels) {
        drawn_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn_.setDevicePixelRatio(ratio);
    }
    drawn_.fill(Qt::transparent);
    {
        QPainter painter(&drawn_);
        QtCanvas canvas(painter, symbols_);
        rendering_ = true;
        content.draw(canvas, view);
        rendering_ = false;
    }
    // The sizes differ on the first frame, after a resize and after redrawWhole(); the whole image
    // then counts as changed.
    const QRect changed = shown_.size() == drawn_.size() ? differingPixels(shown_, drawn_) : drawn_.rect();
    if (changed.isEmpty()) return {};
    std::swap(shown_, drawn_);
    body_ = opaqueBands(shown_);
    return changed;
}

}  // namespace velmora::linux_platform
