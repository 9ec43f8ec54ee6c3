#include "platform/linux/portal/portal_pointer_place.hpp"

#include <cmath>

namespace velmora::linux_platform {

namespace {

constexpr double kPixel = 1;  // points: a cast's pixel is at most one point

bool withinAPixel(const StreamPoint& a, const StreamPoint& b) {
    return a.node == b.node && std::abs(a.at.x - b.at.x) < kPixel && std::abs(a.at.y - b.at.y) < kPixel;
}

}  // namespace

void PortalPointerPlace::movedTo(const StreamPoint& at) {
    moved_ = at;
    where_ = at;
}

void PortalPointerPlace::seenAt(const StreamPoint& at) {
    where_ = moved_ && withinAPixel(at, *moved_) ? *moved_ : at;
}

}  // namespace velmora::linux_platform
