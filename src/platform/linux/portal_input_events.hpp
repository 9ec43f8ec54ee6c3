#pragma once

#include <memory>
#include <optional>
#include <span>

#include "platform/input_events.hpp"
#include "platform/linux/portal_remote_desktop.hpp"
#include "platform/linux/wheel_steps.hpp"

namespace velmora::linux_platform {

// Synthetic input through the desktop portal's remote desktop session, and displays
// from its monitor streams (the first stream is the main display). A position goes to
// the stream that holds it, in that stream's coordinates. Nothing is posted, and no
// scroll is kept, while the user has not granted the session. Runs on the Receiver's
// queue only.
class PortalInputEvents final : public InputEvents {
public:
    explicit PortalInputEvents(std::unique_ptr<PortalRemoteDesktop> session) : session_(std::move(session)) {}

    PortalRemoteDesktop& session() { return *session_; }

    std::optional<Point> cursorLocation() override { return std::nullopt; }
    void postMouse(MouseEventType type, Point at, MouseButton button) override;
    void postScroll(std::int32_t pixels) override;
    Rect mainDisplayBounds() override { return session_->displays().mainDisplay(); }
    std::span<const Rect> activeDisplays() override { return session_->displays().displays(); }

private:
    std::unique_ptr<PortalRemoteDesktop> session_;
    WheelSteps wheel_;
};

}  // namespace velmora::linux_platform
