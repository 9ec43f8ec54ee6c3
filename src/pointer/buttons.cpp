#include "pointer/engine_constants.hpp"
#include "pointer/pointer_engine.hpp"

namespace velmora {

using namespace engine;

void PointerEngine::postMoveOrDrag(Point at) {
    input_.postMouse(dragging_ ? MouseEventType::leftDragged : MouseEventType::moved, at, MouseButton::left);
}

Point PointerEngine::pointerLocation(double now, std::optional<double> moment) {
    const double t = moment.value_or(now - kClickLookBack);
    if (phase_ == Phase::live && now - lastSample_ < kFreshStream && !history_.empty()) {
        // The newest entry not later than t; the oldest when all are later.
        std::size_t i = history_.size();
        while (i > 0 && history_[i - 1].time > t) --i;
        const Point point = history_[i > 0 ? i - 1 : 0].point;
        shown_ = point;
        return point;
    }
    return input_.cursorLocation().value_or(Point{});
}

void PointerEngine::click(double now, MouseButton button, std::optional<double> moment) {
    const Point p = pointerLocation(now, moment);
    postMoveOrDrag(p);
    const bool right = button == MouseButton::right;
    input_.postMouse(right ? MouseEventType::rightDown : MouseEventType::leftDown, p, button);
    input_.postMouse(right ? MouseEventType::rightUp : MouseEventType::leftUp, p, button);
}

void PointerEngine::grab(double now, std::optional<double> moment) {
    if (dragging_) return;
    const Point p = pointerLocation(now, moment.value_or(now - kGrabLookBack));
    input_.postMouse(MouseEventType::moved, p, MouseButton::left);
    input_.postMouse(MouseEventType::leftDown, p, MouseButton::left);
    dragging_ = true;
    listener_.grabbed();
}

void PointerEngine::releaseDrag(double now, std::optional<double> moment) {
    if (!dragging_) return;
    const Point p = pointerLocation(now, moment);
    input_.postMouse(MouseEventType::leftDragged, p, MouseButton::left);
    input_.postMouse(MouseEventType::leftUp, p, MouseButton::left);
    dragging_ = false;
    listener_.dropped();
}

}  // namespace velmora
