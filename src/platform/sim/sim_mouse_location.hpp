#pragma once

#include "platform/mouse_location.hpp"

namespace velmora::sim {

// The mouse stays where a test or a script puts it.
class SimMouseLocation final : public MouseLocation {
public:
    Point mouseLocation() const override { return at_; }
    void set(Point at) { at_ = at; }

private:
    Point at_{};
};

}  // namespace velmora::sim
