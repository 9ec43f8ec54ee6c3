#pragma once

#include <cstdint>

#include "platform/geometry.hpp"

namespace velmora::linux_platform {

// A pointer device a compositor lets us drive, in its layout's logical coordinates.
// Requests are queued on the connection; the caller flushes.
class WaylandPointerDevice {
public:
    virtual ~WaylandPointerDevice() = default;
    // `at` lies inside `layoutBox`, the smallest rectangle holding every output.
    virtual void moveTo(Point at, Rect layoutBox) = 0;
    // Linux input codes: BTN_LEFT, BTN_RIGHT.
    virtual void button(std::uint32_t code, bool pressed) = 0;
    // Whole wheel steps, positive up; never 0.
    virtual void wheel(std::int32_t stepsUp) = 0;
    // Ends one group of events.
    virtual void frame() = 0;
};

}  // namespace velmora::linux_platform
