#include "platform/linux/x11/x11_input_events.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <poll.h>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/linux/base/event_loop_queue.hpp"

namespace velmora::linux_platform {
namespace {

constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kRightButton = 3;
constexpr unsigned int kWheelUpButton = 4;
constexpr unsigned int kWheelDownButton = 5;

// XTest carries root coordinates as 16-bit signed integers.
int toRootCoordinate(double global, int origin) {
    return static_cast<int>(std::lround(std::clamp(global + origin, -32768.0, 32767.0)));
}

}  // namespace

X11InputEvents::OpenResult X11InputEvents::open(const std::string& displayName) {
    const char* fromEnvironment = std::getenv("DISPLAY");
    if (displayName.empty() && (fromEnvironment == nullptr || *fromEnvironment == '\0'))
        return {nullptr, "cannot open the X display: DISPLAY is not set"};
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        std::string shown = displayName.empty() ? fromEnvironment : displayName;
        return {nullptr, "cannot open the X display \"" + shown + "\"" +
                             (displayName.empty() ? " named by DISPLAY" : "")};
    }
    return {std::unique_ptr<X11InputEvents>(new X11InputEvents(display)), {}};
}

X11InputEvents::X11InputEvents(Display* display)
    : display_(display),
      guard_(display, "input events"),
      screen_(DefaultScreen(display)),
      root_(RootWindow(display, screen_)) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Without XTest every post is skipped; the trust check is what tells the user.
    hasXTest_ = XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor) != 0;
    // Asked once here, so that the first post does not wait for the answer.
    if (hasXTest_) xcb_get_extension_data(XGetXCBConnection(display_), &xcb_test_id);
    if (XRRQueryExtension(display_, &randrEventBase_, &errorBase) != 0 &&
        XRRQueryVersion(display_, &major, &minor) != 0) {
        hasMonitors_ = major > 1 || (major == 1 && minor >= 5);
        XRRSelectInput(display_, root_,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    // Setting or deleting a monitor sends only ConfigureNotify on the root.
    XSelectInput(display_, root_, StructureNotifyMask);
    readDisplays();
}

X11InputEvents::~X11InputEvents() { closeDisplay(display_, guard_); }

void X11InputEvents::serveOn(EventLoopQueue& loop) {
    loop.addSource(
        [this] {
            if (guard_.lost()) return PollRequest{};
            // Replies read by our own calls may have brought events in with them; those
            // are in Xlib's queue, not on the socket, so they are taken at once.
            const bool waiting = XEventsQueued(display_, QueuedAlready) > 0;
            return PollRequest{ConnectionNumber(display_), POLLIN,
                               waiting ? std::optional<double>(0) : std::nullopt};
        },
        [this](short) { takeServerChanges(); });
}

std::optional<Point> X11InputEvents::cursorLocation() {
    if (guard_.lost()) return std::nullopt;
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // False also when the pointer is on another screen of the display.
    if (!XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask))
        return std::nullopt;
    return Point{static_cast<double>(rootX - originX_), static_cast<double>(rootY - originY_)};
}

void X11InputEvents::postMouse(MouseEventType type, Point at, MouseButton) {
    // The event type already says which button; the button argument adds nothing.
    // A position that is not a finite number cannot become an event: skipped.
    if (!canPost() || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
    // The origin is the one the caller's rectangles were made with: changes from the
    // server are taken when the loop finds them, not here.
    fakeInput(XCB_MOTION_NOTIFY, 0, root_, toRootCoordinate(at.x, originX_),
              toRootCoordinate(at.y, originY_));
    switch (type) {
        case MouseEventType::leftDown:
            fakeInput(XCB_BUTTON_PRESS, kLeftButton);
            break;
        case MouseEventType::leftUp:
            fakeInput(XCB_BUTTON_RELEASE, kLeftButton);
            break;
        case MouseEventType::rightDown:
            fakeInput(XCB_BUTTON_PRESS, kRightButton);
            break;
        case MouseEventType::rightUp:
            fakeInput(XCB_BUTTON_RELEASE, kRightButton);
            break;
        case MouseEventType::moved:
        case MouseEventType::leftDragged:  // a motion while button 1 is down is a drag
            break;
    }
    flush();
}

void X11InputEvents::postScroll(std::int32_t pixels) {
    if (!canPost()) return;
    const std::int32_t clicks = wheel_.take(pixels);
    if (clicks == 0) return;
    clickWheel(clicks > 0 ? kWheelUpButton : kWheelDownButton, clicks > 0 ? clicks : -clicks);
    flush();
}

Rect X11InputEvents::mainDisplayBounds() { return displays_.front(); }

std::span<const Rect> X11InputEvents::activeDisplays() { return displays_; }

void X11InputEvents::clickWheel(unsigned int button, std::int32_t clicks) {
    for (std::int32_t i = 0; i < clicks; ++i) {
        fakeInput(XCB_BUTTON_PRESS, button);
        fakeInput(XCB_BUTTON_RELEASE, button);
    }
}

void X11InputEvents::fakeInput(std::uint8_t type, unsigned int detail, unsigned long root, int x, int y) {
    xcb_test_fake_input(XGetXCBConnection(display_), type, static_cast<std::uint8_t>(detail), XCB_CURRENT_TIME,
                        static_cast<xcb_window_t>(root), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        0);
}

// Xlib's XFlush also reads the socket for events each time; XCB's flush only writes.
// When it fails, Xlib is told at once, so that the loss is reported and no later Xlib
// request is built on the dead connection.
void X11InputEvents::flush() {
    if (xcb_flush(XGetXCBConnection(display_)) <= 0) XFlush(display_);
}

bool X11InputEvents::canPost() const { return hasXTest_ && !guard_.lost(); }

void X11InputEvents::takeServerChanges() {
    if (guard_.lost()) return;
    bool changed = false;
    // Reads what has arrived without waiting; allocates only when events came in.
    for (int pending = XEventsQueued(display_, QueuedAfterReading); pending > 0; --pending) {
        XEvent event;
        XNextEvent(display_, &event);
        XRRUpdateConfiguration(&event);  // keeps Xlib's screen size current
        const int randrType = event.type - randrEventBase_;
        changed = changed || event.type == ConfigureNotify ||
                  randrType == RRScreenChangeNotify || randrType == RRNotify;
    }
    if (changed) readDisplays();
}

void X11InputEvents::readDisplays() {
    int count = 0;
    XRRMonitorInfo* monitors =
        hasMonitors_ ? XRRGetMonitors(display_, root_, True, &count) : nullptr;
    if (guard_.lost()) {  // keep the last known displays
        if (monitors != nullptr) XRRFreeMonitors(monitors);
        return;
    }
    displays_.clear();
    if (monitors != nullptr && count > 0) {
        const auto* primary = std::find_if(monitors, monitors + count,
                                           [](const XRRMonitorInfo& m) { return m.primary; });
        const XRRMonitorInfo& main = primary != monitors + count ? *primary : monitors[0];
        originX_ = main.x;
        originY_ = main.y;
        auto add = [this](const XRRMonitorInfo& m) {
            displays_.push_back({static_cast<double>(m.x - originX_),
                                 static_cast<double>(m.y - originY_),
                                 static_cast<double>(m.width), static_cast<double>(m.height)});
        };
        add(main);
        for (int i = 0; i < count; ++i)
            if (&monitors[i] != &main) add(monitors[i]);
    } else {
        originX_ = 0;
        originY_ = 0;
        displays_.push_back({0, 0, static_cast<double>(DisplayWidth(display_, screen_)),
                             static_cast<double>(DisplayHeight(display_, screen_))});
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
}

}  // namespace velmora::linux_platform
