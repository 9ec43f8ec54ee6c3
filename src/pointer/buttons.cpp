/*
 * Turns clicks, grabs and releases into mouse events at the place the pointer had when the button
 * was meant, not where it has drifted since. Each asks pointerLocation() for that place in the
 * history tick() fills, then posts through post(). dragging_ is shared with tick(), whose moves
 * become drags while it is set.
 */
#include "pointer/engine_constants.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora {

using namespace engine;

void PointerEngine::post(MouseEventType type, DisplayPoint at, MouseButton button) {
    // With no display there is nowhere an event could land.
    for (const Rect& display : activeDisplays()) {
        // One display with an area is enough; the point itself is not checked against it.
        if (display.width > 0 && display.height > 0) {
            input_.postMouse(type, at, button);
            return;
        }
    }
}

void PointerEngine::postMoveOrDrag(DisplayPoint at) {
    post(dragging_ ? MouseEventType::leftDragged : MouseEventType::moved, at, MouseButton::left);
}

DisplayPoint PointerEngine::pointerLocation(double now, std::optional<double> moment) {
    // Without a moment, a click at 10.0 s looks for the point posted at 9.9 s.
    const double t = moment.value_or(now - kClickLookBack);
    if (phase_ == Phase::live && now - lastSample_ < kFreshStream && !history_.empty()) {
        // The newest entry not later than t; the oldest when all are later.
        std::size_t i = history_.size();
        while (i > 0 && history_[i - 1].time > t) --i;
        const Point point = history_[i > 0 ? i - 1 : 0].point;
        // The glide goes on from the point where the button lands, so it does not jump back at the
        // next tick.
        shown_ = point;
        return point;
    }
    // When the phase is not live or the stream is stale, the system's own cursor position counts.
    return input_.cursorLocation().value_or(Point{});
}

void PointerEngine::click(double now, MouseButton button, std::optional<double> moment) {
    const Point p = pointerLocation(now, moment);
    // The cursor must reach p before the button goes down there.
    postMoveOrDrag(p);
    const bool right = button == MouseButton::right;
    post(right ? MouseEventType::rightDown : MouseEventType::leftDown, p, button);
    post(right ? MouseEventType::rightUp : MouseEventType::leftUp, p, button);
}

void PointerEngine::grab(double now, std::optional<double> moment) {
    if (dragging_) return;
    const Point p = pointerLocation(now, moment.value_or(now - kGrabLookBack));
    post(MouseEventType::moved, p, MouseButton::left);
    post(MouseEventType::leftDown, p, MouseButton::left);
    dragging_ = true;
    listener_.grabbed();
}

void PointerEngine::releaseDrag(double now, std::optional<double> moment) {
    // tick() also releases a drag when the stream goes stale, so the later release from the watch
    // finds nothing to do.
    if (!dragging_) return;
    const Point p = pointerLocation(now, moment);
    post(MouseEventType::leftDragged, p, MouseButton::left);
    post(MouseEventType::leftUp, p, MouseButton::left);
    dragging_ = false;
    listener_.dropped();
}

}  // namespace velmora
