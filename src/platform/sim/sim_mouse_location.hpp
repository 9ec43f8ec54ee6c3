#pragma once

#include <functional>
#include <utility>

#include "platform/mouse_location.hpp"

namespace velmora::sim {

// The mouse stays where a test or a script puts it; putting it anywhere is a move.
class SimMouseLocation final : public MouseLocation {
public:
    WindowSystemPoint mouseLocation() const override { return at_; }
    bool notifyNextMotion(std::function<void()> moved) override {
        moved_ = std::move(moved);
        return true;
    }
    void set(Point at) {
        at_ = at;
        if (auto moved = std::exchange(moved_, nullptr)) moved();
    }

private:
    Point at_{};
    std::function<void()> moved_;
};

}  // namespace velmora::sim
