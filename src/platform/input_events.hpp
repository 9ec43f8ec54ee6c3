#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.hpp"

namespace velmora {

enum class MouseEventType : std::uint8_t {
    leftDown = 1,
    leftUp = 2,
    rightDown = 3,
    rightUp = 4,
    moved = 5,
    leftDragged = 6,
};

enum class MouseButton : std::uint8_t { left = 0, right = 1 };

// Synthetic input and display geometry, in the global display space: origin at the
// main display's top left, y downward, points. Called on the Receiver's queue only.
class InputEvents {
public:
    virtual ~InputEvents() = default;
    // The cursor position, or nothing when the system cannot tell.
    virtual std::optional<DisplayPoint> cursorLocation() = 0;
    // Each post is skipped by the platform when it refuses to create the event.
    virtual void postMouse(MouseEventType type, DisplayPoint at, MouseButton button) = 0;
    // Pixels, positive scrolls up.
    virtual void postScroll(std::int32_t pixels) = 0;
    virtual DisplayRect mainDisplayBounds() = 0;
    // The active displays in the system's order; may be empty. The view stays valid
    // until the next call. Must not allocate on the frame path.
    virtual std::span<const DisplayRect> activeDisplays() = 0;
    // Returns once the window system has taken every post made so far, for an end after
    // which the process may go at once. Nothing to wait for where a post is taken as made.
    virtual void awaitPostsTaken() {}
};

}  // namespace velmora
