/*
 * Gathers the facts that chooseInputMeans decides on. Fields start out false and are set only on
 * evidence, so each early return is a full answer: a dead WAYLAND_DISPLAY leaves waylandDisplay
 * true and waylandConnected false.
 */
#include "platform/linux/session/session_offer.hpp"

#include <cstdlib>
#include <string_view>

#ifdef VELMORA_WAYLAND
#include "platform/linux/wayland/wayland_connection.hpp"
#include "platform/linux/wayland/wayland_globals.hpp"
#endif

namespace velmora::linux_platform {

namespace {

// A variable that is set but empty counts as not set.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

SessionOffer readSessionOffer() {
    SessionOffer offer;
    offer.x11Display = isSet("DISPLAY");
    offer.waylandDisplay = isSet("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    offer.x11SessionType = type != nullptr && std::string_view(type) == "x11";
#ifdef VELMORA_WAYLAND
    if (!offer.waylandDisplay) return offer;
    const auto opened = WaylandConnection::open({}, "the session check");
    if (!opened.connection) return offer;
    offer.waylandConnected = true;
    offer.wlrVirtualPointer = opened.connection->offers(wayland_globals::kWlrVirtualPointerManager);
    offer.kwinFakeInput = opened.connection->offers(wayland_globals::kKwinFakeInput);
    // The Plasma shell global gives KWin away even when it withholds fake input, which is when the
    // grant advice is needed.
    offer.kwin = opened.connection->offers(wayland_globals::kPlasmaShell);
#endif
    return offer;
}

}  // namespace velmora::linux_platform
