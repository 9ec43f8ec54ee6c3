#include "link/receiver.hpp"
#include "pointer/engine_constants.hpp"

namespace velmora {

using namespace engine;

void Receiver::postMoveOrDrag(Point at) {
    platform_.input.postMouse(dragging_ ? MouseEventType::leftDragged : MouseEventType::moved, at,
                              MouseButton::left);
}

Point Receiver::pointerLocation(std::optional<double> moment) {
    const double now = platform_.clock.now();
    const double t = moment.value_or(now - kClickLookBack);
    if (phase_ == Phase::live && now - lastSample_ < kFreshStream && !history_.empty()) {
        // The newest entry not later than t; the oldest when all are later.
        std::size_t i = history_.size();
        while (i > 0 && history_[i - 1].time > t) --i;
        const Point point = history_[i > 0 ? i - 1 : 0].point;
        shown_ = point;
        return point;
    }
    return platform_.input.cursorLocation().value_or(Point{});
}

void Receiver::click(MouseButton button, std::optional<double> moment) {
    const Point p = pointerLocation(moment);
    postMoveOrDrag(p);
    const bool right = button == MouseButton::right;
    platform_.input.postMouse(right ? MouseEventType::rightDown : MouseEventType::leftDown, p, button);
    platform_.input.postMouse(right ? MouseEventType::rightUp : MouseEventType::leftUp, p, button);
}

void Receiver::grab(std::optional<double> moment) {
    if (dragging_) return;
    const Point p = pointerLocation(moment.value_or(platform_.clock.now() - kGrabLookBack));
    platform_.input.postMouse(MouseEventType::moved, p, MouseButton::left);
    platform_.input.postMouse(MouseEventType::leftDown, p, MouseButton::left);
    dragging_ = true;
    logEvent("grab");
}

void Receiver::releaseDrag(std::optional<double> moment) {
    if (!dragging_) return;
    const Point p = pointerLocation(moment);
    platform_.input.postMouse(MouseEventType::leftDragged, p, MouseButton::left);
    platform_.input.postMouse(MouseEventType::leftUp, p, MouseButton::left);
    dragging_ = false;
    logEvent("drop");
}

}  // namespace velmora
