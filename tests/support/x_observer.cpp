/*
 * Watches the pointer as one X client, over a connection opened in the constructor and closed in
 * the destructor. Events wait in Xlib's queue until takeEvents() turns them into SeenEvent records
 * in seen_, which grows until forget(). The pointer and button queries ask the server directly and
 * add nothing to seen_.
 */
#include "support/x_observer.hpp"

#include <poll.h>
#include <time.h>

#include <stdexcept>

#include <X11/Xlib.h>

#include "support/xvfb.hpp"

namespace velmora::test {

std::uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication, so it is done in 64 bits: 2 s and 5 ns
    // give 2000000005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

XObserver::XObserver(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open " + displayName);
    XSelectInput(display_, DefaultRootWindow(display_), PointerMotionMask);
    XSync(display_, False);
}

XObserver::~XObserver() { XCloseDisplay(display_); }

bool XObserver::leftButtonDown() {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &mask);
    return (mask & Button1Mask) != 0;
}

ScreenPoint XObserver::pointer() {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &mask);
    return {static_cast<double>(rootX), static_cast<double>(rootY)};
}

unsigned long XObserver::openWindow(int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    // A window manager does not place or decorate an override-redirect window, so it appears at
    // exactly the given rectangle.
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask;
    const Window window = XCreateWindow(
        display_, DefaultRootWindow(display_), x, y, static_cast<unsigned int>(width),
        static_cast<unsigned int>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window);
    XSync(display_, False);
    XWindowAttributes state{};
    // XSync only shows that the map request was processed, so the window's state is polled until
    // it is viewable, for pollUntil's default of 3 seconds.
    if (!pollUntil([&] {
            XGetWindowAttributes(display_, window, &state);
            return state.map_state == IsViewable;
        }))
        throw std::runtime_error("the test window was not shown");
    return window;
}

void XObserver::takeEvents() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        SeenEvent seen;
        seen.receivedAt = monotonicNanoseconds();
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            seen.kind = event.type == ButtonPress ? SeenEvent::Kind::press : SeenEvent::Kind::release;
            seen.window = event.xbutton.window;
            seen.button = event.xbutton.button;
            // X reports the buttons as they were just before the event: a lone left press has
            // leftHeld false, and its release has it true.
            seen.leftHeld = (event.xbutton.state & Button1Mask) != 0;
            seen.at = {static_cast<double>(event.xbutton.x_root), static_cast<double>(event.xbutton.y_root)};
        } else if (event.type == MotionNotify) {
            seen.kind = SeenEvent::Kind::motion;
            seen.window = event.xmotion.window;
            seen.leftHeld = (event.xmotion.state & Button1Mask) != 0;
            seen.at = {static_cast<double>(event.xmotion.x_root), static_cast<double>(event.xmotion.y_root)};
        } else {
            // Other events, such as the Expose that openWindow() selects, are taken off the queue
            // and dropped.
            continue;
        }
        seen_.push_back(seen);
    }
}

void XObserver::waitForEvents(double timeout) {
    // Earlier round trips such as XSync may have moved events from the socket into Xlib's queue,
    // where poll() would not see them, so the queue is checked first. A timeout of 0.25 becomes
    // 250 ms; a positive one below 1 ms becomes 0 and does not wait.
    if (XPending(display_) == 0) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(timeout * 1000));
    }
    takeEvents();
}

int XObserver::connectionNumber() const { return ConnectionNumber(display_); }

}  // namespace velmora::test
