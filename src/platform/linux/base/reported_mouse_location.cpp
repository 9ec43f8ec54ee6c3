/*
 * Holds the last reported pointer position and runs a waiting callback once at the next report.
 */
#include "platform/linux/base/reported_mouse_location.hpp"

#include <utility>

namespace velmora::linux_platform {

bool ReportedMouseLocation::notifyNextMotion(std::function<void()> moved) {
    moved_ = std::move(moved);
    return true;
}

void ReportedMouseLocation::movedTo(Point at) {
    location_ = at;
    tell();
}

void ReportedMouseLocation::left() {
    location_ = kAway;
    tell();
}

void ReportedMouseLocation::tell() {
    // Emptied before the call, so the callback can register again from inside itself.
    if (auto moved = std::exchange(moved_, nullptr)) moved();
}

}  // namespace velmora::linux_platform
