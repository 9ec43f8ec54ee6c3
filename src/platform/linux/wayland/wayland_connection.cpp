/*
 * Opens a client connection to a Wayland compositor, keeps the list of globals it announces and
 * turns a fatal socket error into a lasting lost state. open() waits one roundtrip, so the list is
 * filled before the caller binds from it. Later events come in through roundtrip() or dispatch(),
 * or through a loop once serveOn() has run. These paths and flush() test lost_ first, and their
 * failures end in markLost().
 */
#include "platform/linux/wayland/wayland_connection.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {

WaylandConnection::OpenResult WaylandConnection::open(const std::string& displayName,
                                                      std::string purpose) {
    const char* fromEnvironment = std::getenv("WAYLAND_DISPLAY");
    // Given no name and no variable, libwayland would try wayland-0; stopping here avoids joining
    // a session that was not named.
    if (displayName.empty() && (fromEnvironment == nullptr || *fromEnvironment == '\0'))
        return {nullptr, "cannot connect to the Wayland compositor: WAYLAND_DISPLAY is not set"};
    wl_display* display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        const std::string shown = displayName.empty() ? fromEnvironment : displayName;
        return {nullptr, "cannot connect to the Wayland compositor \"" + shown + "\": " +
                             std::strerror(errno)};
    }
    // From here the object owns the display, so a failed roundtrip below also disconnects it. The
    // constructor sets the registry listener before that roundtrip, which delivers the first
    // globals.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display, std::move(purpose)));
    if (wl_display_roundtrip(display) < 0)
        return {nullptr, "the Wayland compositor closed the connection at once"};
    return {std::move(connection), {}};
}

WaylandConnection::WaylandConnection(wl_display* display, std::string purpose)
    : display_(display), purpose_(std::move(purpose)) {
    // libwayland keeps the listener's address, not a copy, so the table must outlive the registry.
    static const wl_registry_listener listener = {&WaylandConnection::global,
                                                  &WaylandConnection::globalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
}

WaylandConnection::~WaylandConnection() {
    // Proxies go before the display; whatever was bound through this connection must be destroyed
    // earlier still.
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    self->globals_.push_back({name, interface, version});
    if (self->added_) self->added_(self->globals_.back());
}

void WaylandConnection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    std::erase_if(self->globals_, [name](const Global& g) { return g.name == name; });
    if (self->removed_) self->removed_(name);
}

bool WaylandConnection::offers(const std::string& interface) const {
    return std::any_of(globals_.begin(), globals_.end(),
                       [&](const Global& g) { return g.interface == interface; });
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t maxVersion) {
    const auto found = std::find_if(globals_.begin(), globals_.end(),
                                    [&](const Global& g) { return g.interface == interface.name; });
    return found == globals_.end() ? nullptr : bind(*found, interface, maxVersion);
}

void* WaylandConnection::bind(const Global& global, const wl_interface& interface,
                              std::uint32_t maxVersion) {
    // Binding above the announced version is a protocol error, which ends the connection. With a
    // cap of 3, an announced 2 binds 2 and an announced 4 binds 3.
    return wl_registry_bind(registry_, global.name, &interface, std::min(global.version, maxVersion));
}

bool WaylandConnection::roundtrip() {
    if (!lost_ && wl_display_roundtrip(display_) < 0) markLost();
    return !lost_;
}

void WaylandConnection::flush() {
    // A full socket buffer (EAGAIN) is sent by the loop later; anything else is the end.
    if (!lost_ && wl_display_flush(display_) < 0 && errno != EAGAIN) markLost();
}

bool WaylandConnection::dispatch() {
    if (!lost_ && wl_display_dispatch(display_) < 0) markLost();
    return !lost_;
}

void WaylandConnection::serveOn(EventLoopQueue& loop) {
    loop.addSource(
        [this] {
            if (lost_) return PollRequest{};
            // Requests still queued go out before the loop waits. This can itself find the
            // connection lost, hence the second test below: poll ignores a negative descriptor.
            flush();
            return PollRequest{lost_ ? -1 : wl_display_get_fd(display_), POLLIN, std::nullopt};
        },
        [this](short revents) { readReady(revents); });
}

void WaylandConnection::readReady(short revents) {
    if (lost_) return;
    // Input is tested before hang-up, so when both are set the compositor's last events are still
    // handled.
    if ((revents & POLLIN) != 0) {
        if (wl_display_dispatch(display_) < 0) markLost();
    } else if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        markLost();
    }
}

void WaylandConnection::markLost() {
    if (lost_) return;
    lost_ = true;
    stderr_log::say("the connection to the Wayland compositor for " + purpose_ + " is lost: " +
                    std::strerror(wl_display_get_error(display_)));
}

}  // namespace velmora::linux_platform
