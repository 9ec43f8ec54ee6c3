#pragma once

#include <functional>

#include "platform/geometry.hpp"

namespace velmora {

// Where the mouse pointer is, in window-system space (origin at the bottom left of the
// primary screen, y upward, points). Main thread only.
class MouseLocation {
public:
    virtual ~MouseLocation() = default;
    virtual WindowSystemPoint mouseLocation() const = 0;
    // Asks to be told once, on the main thread, at the mouse's next move; false when the
    // system cannot tell, so that the location must be polled.
    virtual bool notifyNextMotion(std::function<void()> moved) = 0;
};

}  // namespace velmora
