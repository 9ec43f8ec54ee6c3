/*
 * Moves the pointer, presses buttons and turns the wheel through KWin's fake input protocol.
 * create() binds the global and authenticates before it hands out the object, so every later
 * request comes after authentication. The object owns the bound proxy and destroys it at its end.
 * libwayland buffers the requests, and nothing here flushes them.
 */
#include "platform/linux/wayland/kwin_fake_input.hpp"

#include <algorithm>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "platform/linux/wayland/wayland_connection.hpp"

namespace velmora::linux_platform {

namespace {

// pointer_motion_absolute came with version 3.
constexpr std::uint32_t kMinimumVersion = 3;
constexpr std::uint32_t kVersion = 4;
// The length of one wheel step in wl_pointer.axis units, as libinput reports a wheel's.
constexpr double kAxisPerStep = 15;

}  // namespace

std::unique_ptr<KwinFakeInput> KwinFakeInput::create(WaylandConnection& connection) {
    const auto& globals = connection.globals();
    const auto global = std::find_if(globals.begin(), globals.end(), [](const auto& g) {
        return g.interface == org_kde_kwin_fake_input_interface.name && g.version >= kMinimumVersion;
    });
    // Null covers both a compositor that does not show the global and one whose version is below
    // 3; nothing has been bound by then.
    if (global == globals.end()) return nullptr;
    auto* input = static_cast<org_kde_kwin_fake_input*>(
        connection.bind(*global, org_kde_kwin_fake_input_interface, kVersion));
    org_kde_kwin_fake_input_authenticate(input, "Velmora",
                                         "moves the pointer as the watch on your wrist aims");
    return std::unique_ptr<KwinFakeInput>(new KwinFakeInput(input));
}

KwinFakeInput::~KwinFakeInput() { org_kde_kwin_fake_input_destroy(input_); }

// The rectangle is not needed, as the request takes an absolute position. The fixed-point format
// keeps fractions in steps of 1/256.
void KwinFakeInput::moveTo(Point at, Rect) {
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(at.x),
                                                    wl_fixed_from_double(at.y));
}

void KwinFakeInput::button(std::uint32_t code, bool pressed) {
    org_kde_kwin_fake_input_button(input_, code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
}

// Two steps up are sent as -30, one step down as 15.
void KwinFakeInput::wheel(std::int32_t stepsUp) {
    // Wayland's vertical axis grows downward.
    org_kde_kwin_fake_input_axis(input_, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                 wl_fixed_from_double(-stepsUp * kAxisPerStep));
}

}  // namespace velmora::linux_platform
