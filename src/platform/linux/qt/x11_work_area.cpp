/*
 * Turns root window properties into rectangles. read finds the current desktop's number, tries the
 * property that lists that desktop's monitors, and falls back to the one with a rectangle for each
 * desktop. Each step goes through atom for the property's identifier, cardinals for its raw
 * numbers and rects for grouping them, and a failure at any of these comes out as an empty list,
 * which leads to the next choice.
 */
#include "platform/linux/qt/x11_work_area.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace velmora::linux_platform {

namespace {

// xcb hands out replies allocated with malloc, which the caller must free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Borrowed from Qt, so it must not be disconnected here. Null without an application object or
// when Qt runs on another platform than X11.
xcb_connection_t* qtConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The CARDINALs of a root window property; empty when it is missing or not that.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    if (property == xcb_atom_t{XCB_ATOM_NONE}) return {};
    // The length of 1024 counts 32-bit units, so at most 1024 values are read, enough for 256
    // rectangles.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_CARDINAL, 0, 1024), nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes: 16 bytes make 4 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Each four values are x, y, width and height. An incomplete group at the end is dropped: 9 values
// give two rectangles.
std::vector<QRect> rects(const std::vector<std::uint32_t>& values) {
    std::vector<QRect> all;
    for (std::size_t i = 0; i + 4 <= values.size(); i += 4)
        all.emplace_back(static_cast<int>(values[i]), static_cast<int>(values[i + 1]), static_cast<int>(values[i + 2]),
                         static_cast<int>(values[i + 3]));
    return all;
}

}  // namespace

std::uint32_t X11WorkAreas::atom(xcb_connection_t* c, const std::string& name) {
    if (const auto known = atoms_.find(name); known != atoms_.end()) return known->second;
    // Only existing atoms: a desktop that never set the property has none to read.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // One the desktop may still set is asked for again next time.
    if (found != xcb_atom_t{XCB_ATOM_NONE}) atoms_.emplace(name, found);
    return found;
}

std::vector<QRect> X11WorkAreas::read() {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return {};
    const auto current = cardinals(c, screen->root, atom(c, "_NET_CURRENT_DESKTOP"));
    // A desktop that does not publish its current number is read as being on desktop 0.
    const std::uint32_t desktop = current.empty() ? 0 : current.front();
    if (auto perMonitor = rects(cardinals(c, screen->root, atom(c, "_GTK_WORKAREAS_D" + std::to_string(desktop))));
        !perMonitor.empty())
        return perMonitor;
    // One rectangle a desktop.
    const auto whole = rects(cardinals(c, screen->root, atom(c, "_NET_WORKAREA")));
    if (whole.empty()) return {};
    // With two rectangles published, desktop 1 gets the second, while desktop 2 is out of range
    // and gets the first.
    return {desktop < whole.size() ? whole[desktop] : whole.front()};
}

}  // namespace velmora::linux_platform
