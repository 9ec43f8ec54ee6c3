/*
 * Turns posted input into kept lists and recorder events, with the cursor following the mouse.
 * While events are refused, a post returns first, leaving lists, cursor and recorder untouched.
 */
#include "platform/sim/sim_input_events.hpp"

namespace velmora::sim {

void SimInputEvents::postMouse(MouseEventType type, Point at, MouseButton button) {
    if (refuse_) return;
    mouseEvents_.push_back({type, at, button});
    // The point is taken as given, not clamped to a display.
    cursor_ = at;
    recorder_.observe("mouse", {{"type", static_cast<int>(type)},
                                {"x", at.x},
                                {"y", at.y},
                                {"button", static_cast<int>(button)}});
}

void SimInputEvents::postScroll(std::int32_t pixels) {
    if (refuse_) return;
    scrolls_.push_back(pixels);
    recorder_.observe("scroll", {{"delta", pixels}});
}

Rect SimInputEvents::mainDisplayBounds() {
    // With no display at all the system still answers with an empty rectangle.
    return displays_.empty() ? Rect{} : displays_.front();
}

// Empties the two lists only; cursor, displays and the refusal setting stay.
void SimInputEvents::clearRecord() {
    mouseEvents_.clear();
    scrolls_.clear();
}

}  // namespace velmora::sim
