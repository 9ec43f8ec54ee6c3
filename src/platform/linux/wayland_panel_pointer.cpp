/*
 * Keeps the last reported pointer position and one pending callback, which the next movedTo() or
 * left() consumes.
 */
#include "platform/linux/wayland_panel_pointer.hpp"

#include <utility>

namespace velmora::linux_platform {

bool WaylandPanelPointer::notifyNextMotion(std::function<void()> moved) {
    moved_ = std::move(moved);
    return true;
}

void WaylandPanelPointer::movedTo(Point at) {
    location_ = at;
    tell();
}

void WaylandPanelPointer::left() {
    location_ = kAway;
    tell();
}

void WaylandPanelPointer::tell() {
    // Emptied before the call, so a callback may register again from inside itself.
    if (auto moved = std::exchange(moved_, nullptr)) moved();
}

}  // namespace velmora::linux_platform
