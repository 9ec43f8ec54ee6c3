/*
 * Sends mouse and scroll events to the portal session and remembers where the pointer went.
 * postMouse() finds the stream that holds the point, moves there, records the place and only then
 * presses or releases; cursorLocation() turns the recorded place back into a global point.
 * seenAt() touches only that place, which the mutex guards.
 */
#include "platform/linux/portal/portal_input_events.hpp"

#include <linux/input-event-codes.h>

namespace velmora::linux_platform {

void PortalInputEvents::seenAt(const StreamPoint& at) {
    const std::lock_guard lock(placeMutex_);
    place_.seenAt(at);
}

std::optional<Point> PortalInputEvents::cursorLocation() {
    std::optional<StreamPoint> where;
    {
        const std::lock_guard lock(placeMutex_);
        where = place_.where();
    }
    return where ? session_->displays().global(*where) : std::nullopt;
}

void PortalInputEvents::postMouse(MouseEventType type, Point at, MouseButton) {
    if (!session_->granted()) return;
    const auto onStream = session_->displays().locate(at);
    if (!onStream) return;
    session_->moveTo(*onStream);
    {
        const std::lock_guard lock(placeMutex_);
        place_.movedTo(*onStream);
    }
    switch (type) {
        case MouseEventType::leftDown:
            session_->button(BTN_LEFT, true);
            break;
        case MouseEventType::leftUp:
            session_->button(BTN_LEFT, false);
            break;
        case MouseEventType::rightDown:
            session_->button(BTN_RIGHT, true);
            break;
        case MouseEventType::rightUp:
            session_->button(BTN_RIGHT, false);
            break;
        // The motion sent above is the whole event.
        case MouseEventType::moved:
        case MouseEventType::leftDragged:
            break;
    }
}

void PortalInputEvents::postScroll(std::int32_t pixels) {
    // Checked before take(), so that scrolling without a grant never enters the wheel's count.
    if (!session_->granted()) return;
    if (const std::int32_t steps = wheel_.take(pixels); steps != 0) session_->wheel(steps);
}

}  // namespace velmora::linux_platform
