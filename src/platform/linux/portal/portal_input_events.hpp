#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/input_events.hpp"
#include "platform/linux/portal/portal_pointer_place.hpp"
#include "platform/linux/portal/portal_remote_desktop.hpp"
#include "platform/linux/base/wheel_steps.hpp"

namespace velmora::linux_platform {

// Synthetic input through the desktop portal's remote desktop session, and displays
// from its monitor streams (the main display as the session chose it). A position goes
// to the stream that holds it, in that stream's coordinates. The cursor is where the
// last position went, or where the screen casts have shown it since. Nothing is posted,
// and no scroll is kept, while the user has not granted the session. Runs on the
// Receiver's queue only, except seenAt(), which any thread may call.
class PortalInputEvents final : public InputEvents {
public:
    explicit PortalInputEvents(std::unique_ptr<PortalRemoteDesktop> session) : session_(std::move(session)) {}

    PortalRemoteDesktop& session() { return *session_; }
    // The screen casts show the cursor at `at`.
    void seenAt(const StreamPoint& at);

    std::optional<DisplayPoint> cursorLocation() override;
    void postMouse(MouseEventType type, DisplayPoint at, MouseButton button) override;
    void postScroll(std::int32_t pixels) override;
    DisplayRect mainDisplayBounds() override { return session_->displays().mainDisplay(); }
    std::span<const DisplayRect> activeDisplays() override { return session_->displays().displays(); }

private:
    std::unique_ptr<PortalRemoteDesktop> session_;
    WheelSteps wheel_;
    std::mutex placeMutex_;
    PortalPointerPlace place_;  // guarded by placeMutex_
};

}  // namespace velmora::linux_platform
