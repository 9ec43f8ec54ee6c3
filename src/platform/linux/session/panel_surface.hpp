#pragma once

#include <memory>

#include "platform/linux/portal/portal_cursor.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/mouse_location.hpp"
#include "platform/panel_window.hpp"

namespace velmora::linux_platform {

class ChosenInput;

// The panel's surface, where the pointer is for its hover, and how high it may sit.
struct PanelSurface {
    std::unique_ptr<MouseLocation> mouse;
    std::unique_ptr<PanelWindow> panel;
    QtScreens::Top top = QtScreens::Top::edge;
    // Feeds `mouse` from the portal's screen casts, where nothing else sees the pointer.
    std::unique_ptr<PortalCursor> castCursor;
};

// Where the compositor offers layer shell, the panel is an overlay surface of its own,
// and its pointer events are the only hover the session can give. Elsewhere the panel is
// a Qt window: on Wayland (GNOME) an Xwayland window that must keep below the top bar,
// with hover from the portal's screen casts when the portal moves the pointer.
// Says on standard error why an overlay could not be had. Main thread, once
// QApplication exists: the overlay needs Qt's loop.
PanelSurface openPanelSurface(const ChosenInput& input);

}  // namespace velmora::linux_platform
