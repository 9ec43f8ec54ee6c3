#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/input_events.hpp"
#include "platform/linux/base/wheel_steps.hpp"
#include "platform/linux/x11/x11_error_guard.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

// Synthetic input through XTest and displays from XRandR monitors, on a Display
// connection of its own. The global display space is the root window's, shifted so
// that the main display's top left is (0, 0); the main display is the primary
// monitor, else the first. Without RandR 1.5, or with no active monitor, the whole
// screen is the one display.
//
// The display list is cached and read again only when the server reports a change
// (RandR notifications, or ConfigureNotify on the root, which is what a monitor
// change sends). The queue's poll loop watches the connection for those reports (see
// serveOn), so activeDisplays() and mainDisplayBounds() make no system call and no
// allocation. Each post is flushed at once; positions are rounded to whole pixels.
// Scrolling goes out in whole wheel clicks (positive up, button 4): what is too small
// for a click, zero included, posts nothing and is kept for the next call.
//
// If the X connection breaks, one line goes to standard error and the process goes
// on: posts are skipped, cursorLocation() answers nothing and the last known
// displays stay. There is no reconnection.
//
// Runs on the Receiver's queue only (it may be created on another thread, and destroyed
// on another once the queue has stopped).
class X11InputEvents final : public InputEvents {
public:
    // Pixels of scrolling per wheel click (X has no finer unit for synthetic wheels).
    static constexpr std::int32_t kPixelsPerWheelClick = WheelSteps::kPixelsPerStep;

    struct OpenResult {
        std::unique_ptr<X11InputEvents> events;  // absent when the display cannot be opened
        std::string error;                       // why, in one line
    };
    // Opens the display named, or $DISPLAY when the name is empty.
    static OpenResult open(const std::string& displayName = {});

    ~X11InputEvents() override;
    X11InputEvents(const X11InputEvents&) = delete;
    X11InputEvents& operator=(const X11InputEvents&) = delete;

    // Call on the queue, once: from then on the loop takes the server's display
    // changes as they arrive. Until then the displays stay as they were at opening.
    void serveOn(EventLoopQueue& loop);

    std::optional<DisplayPoint> cursorLocation() override;
    void postMouse(MouseEventType type, DisplayPoint at, MouseButton button) override;
    void postScroll(std::int32_t pixels) override;
    DisplayRect mainDisplayBounds() override;
    std::span<const DisplayRect> activeDisplays() override;

private:
    explicit X11InputEvents(_XDisplay* display);

    void readDisplays();
    void takeServerChanges();
    bool canPost() const;
    void clickWheel(unsigned int button, std::int32_t clicks);
    // One XTest request, buffered until flush(); the root is none for buttons.
    void fakeInput(std::uint8_t type, unsigned int detail, unsigned long root = 0, int x = 0, int y = 0);
    void flush();

    _XDisplay* display_;
    X11ErrorGuard guard_;
    int screen_;
    unsigned long root_;  // Window
    bool hasXTest_ = false;
    bool hasMonitors_ = false;
    int randrEventBase_ = 0;
    // Root-window position of the main display's top left.
    int originX_ = 0;
    int originY_ = 0;
    std::vector<DisplayRect> displays_;  // main display first
    WheelSteps wheel_;
};

}  // namespace velmora::linux_platform
