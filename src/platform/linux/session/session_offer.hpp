#pragma once

#include "platform/linux/session/input_means.hpp"

namespace velmora::linux_platform {

// What this session offers, read from the environment (DISPLAY, WAYLAND_DISPLAY,
// XDG_SESSION_TYPE) and, where WAYLAND_DISPLAY is set, from the globals the compositor
// shows on a short connection (a build without the Wayland backends knows no compositor).
// Main thread, at start-up.
SessionOffer readSessionOffer();

}  // namespace velmora::linux_platform
