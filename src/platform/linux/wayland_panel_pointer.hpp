#pragma once

#include <functional>

#include "platform/mouse_location.hpp"

namespace velmora::linux_platform {

// The pointer as the layer-shell panel sees it: Wayland tells a client where the
// pointer is only while it is over one of the client's surfaces, so the location is
// known over the panel's input region and is a point far from every screen elsewhere.
// Fed by the panel's pointer events. Main thread only.
class WaylandPanelPointer final : public MouseLocation {
public:
    // Not over the panel: well away from any screen, yet a plain number, so that two
    // checks that see it decide the same and the hover check can sleep.
    static constexpr Point kAway{-1e9, -1e9};

    Point mouseLocation() const override { return location_; }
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
