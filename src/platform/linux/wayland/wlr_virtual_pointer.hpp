#pragma once

#include <memory>

#include "platform/linux/wayland/wayland_pointer_device.hpp"

struct zwlr_virtual_pointer_v1;

namespace velmora::linux_platform {

class WaylandConnection;

// A wlroots virtual pointer on the default seat, created once and kept: the seat of a
// headless or pointer-less session has no pointer until it exists, and loses it again
// when it is destroyed. Absolute motion maps the layout's bounding box; scroll goes out
// as wheel steps.
class WlrVirtualPointer final : public WaylandPointerDevice {
public:
    // Nothing when the compositor does not offer zwlr_virtual_pointer_manager_v1.
    static std::unique_ptr<WlrVirtualPointer> create(WaylandConnection& connection);
    ~WlrVirtualPointer() override;
    WlrVirtualPointer(const WlrVirtualPointer&) = delete;
    WlrVirtualPointer& operator=(const WlrVirtualPointer&) = delete;

    void moveTo(Point at, Rect layoutBox) override;
    void button(std::uint32_t code, bool pressed) override;
    void wheel(std::int32_t stepsUp) override;
    void frame() override;

private:
    explicit WlrVirtualPointer(zwlr_virtual_pointer_v1* pointer) : pointer_(pointer) {}
    zwlr_virtual_pointer_v1* pointer_;
};

}  // namespace velmora::linux_platform
