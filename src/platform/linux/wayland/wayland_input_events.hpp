#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/input_events.hpp"
#include "platform/linux/wayland/wayland_connection.hpp"
#include "platform/linux/wayland/wayland_outputs.hpp"
#include "platform/linux/wayland/wayland_pointer_device.hpp"
#include "platform/linux/base/wheel_steps.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

// Synthetic input through a pointer device the compositor offers (a wlroots virtual
// pointer or KWin's fake input), and displays from its outputs' logical rectangles, on
// a connection of its own. The global display space is the layout's, shifted so that
// the main display's (the first output's) top left is (0, 0). Positions beyond the
// layout are held at its edge. Each post ends with a frame and is sent at once;
// scrolling goes out in whole wheel steps, the rest kept for the next call.
//
// The compositor's events (outputs coming, changing, going) are read by the Receiver's
// loop and take effect at the next call. If the compositor goes away, one line goes to
// standard error, posts are skipped and the last known displays stay.
//
// Wayland does not tell clients where the pointer is: cursorLocation() answers where the
// last post put it (nothing before the first), which a hand on another mouse can make stale.
//
// Runs on the Receiver's queue only (it may be created on another thread).
class WaylandInputEvents final : public InputEvents {
public:
    enum class Device { wlrVirtualPointer, kwinFakeInput };

    struct OpenResult {
        std::unique_ptr<WaylandInputEvents> events;  // absent when it cannot start
        std::string error;                           // why, in one line
    };
    // Connects to the display named, or $WAYLAND_DISPLAY when the name is empty, and
    // creates the device. The loop reads the connection from its next turn on.
    static OpenResult open(Device device, EventLoopQueue& loop, const std::string& displayName = {});

    std::optional<DisplayPoint> cursorLocation() override { return lastPosted_; }
    void postMouse(MouseEventType type, DisplayPoint at, MouseButton button) override;
    void postScroll(std::int32_t pixels) override;
    DisplayRect mainDisplayBounds() override { return outputs_.mainDisplay(); }
    std::span<const DisplayRect> activeDisplays() override { return outputs_.displays(); }
    // A compositor drops what a client sent just before hanging up (libwayland-server
    // handles the hang-up first), so the end waits for its answer to everything sent.
    void awaitPostsTaken() override { connection_->roundtrip(); }

private:
    WaylandInputEvents(std::unique_ptr<WaylandConnection> connection);

    std::unique_ptr<WaylandConnection> connection_;
    WaylandOutputs outputs_;
    std::unique_ptr<WaylandPointerDevice> device_;
    WheelSteps wheel_;
    std::optional<DisplayPoint> lastPosted_;
};

}  // namespace velmora::linux_platform
