/*
 * Turns mouse and scroll posts into requests on a compositor's pointer device, and converts
 * between the global display space and the compositor's layout. open() builds the parts in order:
 * connection, outputs, device, two roundtrips, then the handover to the loop. Each post that goes
 * through queues its requests, closes them with a frame and flushes. The output rectangles that
 * postMouse() relies on change as the connection's events are read.
 */
#include "platform/linux/wayland/wayland_input_events.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/wayland/kwin_fake_input.hpp"
#include "platform/linux/wayland/wayland_globals.hpp"
#include "platform/linux/wayland/wlr_virtual_pointer.hpp"

namespace velmora::linux_platform {

WaylandInputEvents::OpenResult WaylandInputEvents::open(Device device, EventLoopQueue& loop,
                                                        const std::string& displayName) {
    auto connected = WaylandConnection::open(displayName, "pointer events");
    if (!connected.connection) return {nullptr, connected.error};
    std::unique_ptr<WaylandInputEvents> events(new WaylandInputEvents(std::move(connected.connection)));
    if (!events->outputs_.available())
        return {nullptr, "the Wayland compositor does not offer zxdg_output_manager_v1: its outputs are unknown"};
    if (device == Device::wlrVirtualPointer) {
        events->device_ = WlrVirtualPointer::create(*events->connection_);
        if (!events->device_)
            return {nullptr, std::string("the Wayland compositor does not offer ") +
                                 wayland_globals::kWlrVirtualPointerManager};
    } else {
        events->device_ = KwinFakeInput::create(*events->connection_);
        if (!events->device_)
            return {nullptr, std::string("KWin does not offer ") + wayland_globals::kKwinFakeInput + " to this program"};
    }
    // The outputs' first answers, and the device in place before the first event.
    if (!events->connection_->roundtrip() || !events->connection_->roundtrip())
        return {nullptr, "the Wayland compositor closed the connection"};
    // Moving `events` to the caller leaves the connection at the same heap address, so the raw
    // pointer stays good. It must still be alive when the loop runs the posted call.
    WaylandConnection* connection = events->connection_.get();
    loop.post([connection, &loop] { connection->serveOn(loop); });
    return {std::move(events), {}};
}

// outputs_ binds through *connection_, so connection_ must stay declared before it. The reverse
// order at destruction then releases the device and outputs while the display is still open.
WaylandInputEvents::WaylandInputEvents(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)), outputs_(*connection_) {}

void WaylandInputEvents::postMouse(MouseEventType type, Point at, MouseButton) {
    // The event type already says which button. A position that is not a finite
    // number, or with no output to put it on, cannot become an event: skipped.
    const Rect box = outputs_.boundingBox();
    if (connection_->lost() || !std::isfinite(at.x) || !std::isfinite(at.y) || box.width <= 0 ||
        box.height <= 0)
        return;
    const Point origin = outputs_.origin();
    // With the main display at layout x 1920 and a box from 0 to 3840, global x -100 becomes 1820,
    // while 5000 becomes 6920 and is held at 3840.
    const Point onLayout{std::clamp(at.x + origin.x, box.minX(), box.maxX()),
                         std::clamp(at.y + origin.y, box.minY(), box.maxY())};
    // The motion goes first so that a button press or release lands at the new position.
    device_->moveTo(onLayout, box);
    // The held position is kept, not the one asked for: in the example above, 5000 is remembered
    // as 1920.
    lastPosted_ = Point{onLayout.x - origin.x, onLayout.y - origin.y};
    switch (type) {
        case MouseEventType::leftDown:
            device_->button(BTN_LEFT, true);
            break;
        case MouseEventType::leftUp:
            device_->button(BTN_LEFT, false);
            break;
        case MouseEventType::rightDown:
            device_->button(BTN_RIGHT, true);
            break;
        case MouseEventType::rightUp:
            device_->button(BTN_RIGHT, false);
            break;
        case MouseEventType::moved:
        case MouseEventType::leftDragged:  // a motion while the left button is down is a drag
            break;
    }
    device_->frame();
    connection_->flush();
}

void WaylandInputEvents::postScroll(std::int32_t pixels) {
    if (connection_->lost()) return;
    const std::int32_t steps = wheel_.take(pixels);
    // Less than a whole step sends nothing, since the device's wheel() must not be given 0.
    if (steps == 0) return;
    device_->wheel(steps);
    device_->frame();
    connection_->flush();
}

}  // namespace velmora::linux_platform
