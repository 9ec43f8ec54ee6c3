#pragma once

#include <functional>

#include "platform/mouse_location.hpp"

namespace velmora::linux_platform {

// The pointer where something that sees it reports it: on Wayland a client learns where
// the pointer is only over its own surfaces (the layer-shell panel's pointer events) or
// from a screen cast's cursor; elsewhere the location is a point far from every screen.
// Main thread only.
class ReportedMouseLocation final : public MouseLocation {
public:
    // Not seen: well away from any screen, yet a plain number, so that two checks that
    // see it decide the same and the hover check can sleep.
    static constexpr Point kAway{-1e9, -1e9};

    WindowSystemPoint mouseLocation() const override { return location_; }
    bool notifyNextMotion(std::function<void()> moved) override;

    // Window-system space.
    void movedTo(Point at);
    void left();

private:
    void tell();

    Point location_ = kAway;
    std::function<void()> moved_;
};

}  // namespace velmora::linux_platform
