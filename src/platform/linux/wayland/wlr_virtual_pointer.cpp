#include "platform/linux/wayland/wlr_virtual_pointer.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include <wayland-client.h>

#include "platform/linux/wayland/wayland_connection.hpp"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace velmora::linux_platform {

namespace {

constexpr std::uint32_t kManagerVersion = 1;
// The length of one wheel step in wl_pointer.axis units, as libinput reports a wheel's.
constexpr double kAxisPerStep = 15;

// Layout position `value` as an offset into [0, extent] of an axis starting at `start`.
std::uint32_t offsetInto(double value, double start, double extent) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(value - start, 0.0, extent)));
}

// Milliseconds of CLOCK_MONOTONIC, wrapping: the event time the protocol carries.
std::uint32_t waylandEventTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

std::unique_ptr<WlrVirtualPointer> WlrVirtualPointer::create(WaylandConnection& connection) {
    auto* manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        connection.bind(zwlr_virtual_pointer_manager_v1_interface, kManagerVersion));
    if (manager == nullptr) return nullptr;
    // The default seat: a session has one.
    auto* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
    // The device lives on without its manager.
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    return std::unique_ptr<WlrVirtualPointer>(new WlrVirtualPointer(pointer));
}

WlrVirtualPointer::~WlrVirtualPointer() { zwlr_virtual_pointer_v1_destroy(pointer_); }

void WlrVirtualPointer::moveTo(Point at, Rect layoutBox) {
    const auto width = static_cast<std::uint32_t>(std::lround(layoutBox.width));
    const auto height = static_cast<std::uint32_t>(std::lround(layoutBox.height));
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, waylandEventTime(),
                                            offsetInto(at.x, layoutBox.x, width),
                                            offsetInto(at.y, layoutBox.y, height), width, height);
}

void WlrVirtualPointer::button(std::uint32_t code, bool pressed) {
    zwlr_virtual_pointer_v1_button(pointer_, waylandEventTime(), code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
}

void WlrVirtualPointer::wheel(std::int32_t stepsUp) {
    // Wayland's vertical axis grows downward.
    const std::int32_t steps = -stepsUp;
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer_, waylandEventTime(),
                                          WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_double(steps * kAxisPerStep), steps);
}

void WlrVirtualPointer::frame() { zwlr_virtual_pointer_v1_frame(pointer_); }

}  // namespace velmora::linux_platform
