#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.hpp"

namespace velmora {

// Identifies one attached screen for as long as it stays attached.
using ScreenId = std::uint64_t;

// A screen as the window system reports it. Rectangles are in window-system space:
// origin at the bottom left of the primary screen, y upward, points; a frame's top edge
// is its maxY.
struct ScreenInfo {
    ScreenId id = 0;
    WindowSystemRect frame;
    // Height of the band at the top that a camera housing takes; 0 when there is none.
    double safeAreaTop = 0;
    // The usable parts of the top band left and right of the camera housing.
    std::optional<WindowSystemRect> auxiliaryTopLeftArea;
    std::optional<WindowSystemRect> auxiliaryTopRightArea;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The attached screens. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    // In the order the system reports them; may be empty.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The screen the system calls main, or nothing when it names none.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The screen's current state, or nothing once it has gone.
    virtual std::optional<ScreenInfo> screen(ScreenId id) const = 0;
};

}  // namespace velmora
