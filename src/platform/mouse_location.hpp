#pragma once

#include "platform/geometry.hpp"

namespace velmora {

// Where the mouse pointer is, in window-system space (origin at the bottom left of the
// primary screen, y upward, points). Main thread only.
class MouseLocation {
public:
    virtual ~MouseLocation() = default;
    virtual Point mouseLocation() const = 0;
};

}  // namespace velmora
