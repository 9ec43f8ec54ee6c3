/*
 * Picks the panel's window and its source of pointer positions together, since the one limits the
 * other. With WAYLAND_DISPLAY set it tries an overlay, then a Qt window fed by the portal's casts
 * if the portal is the means, then a Qt window with Qt's own pointer; without it, that last pair
 * is used at once.
 */
#include "platform/linux/session/panel_surface.hpp"

#include <utility>

#include <QtGlobal>

#include "platform/linux/base/reported_mouse_location.hpp"
#include "platform/linux/panel/qt_panel_window.hpp"
#include "platform/linux/session/chosen_input.hpp"
#include "platform/stderr_log.hpp"
#ifdef VELMORA_WAYLAND
#include "platform/linux/panel/wayland_panel_window.hpp"
#endif

namespace velmora::linux_platform {

PanelSurface openPanelSurface(const ChosenInput& input) {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
#ifdef VELMORA_WAYLAND
        // The overlay is opened with a reference to this object, which stays valid because moving
        // the unique_ptr does not move what it points to.
        auto pointer = std::make_unique<ReportedMouseLocation>();
        auto overlay = WaylandPanelWindow::open(*pointer);
        if (overlay.panel) return {std::move(pointer), std::move(overlay.panel), QtScreens::Top::edge, nullptr};
        if (!overlay.error.empty())
            stderr_log::say("the panel shows as a window instead of an overlay: " + overlay.error);
#endif
        if (input.means() == InputMeans::portal) {
            auto location = std::make_unique<ReportedMouseLocation>();
            auto cursor = std::make_unique<PortalCursor>(*location, windowSystemPointOfNative);
            return {std::move(location), std::make_unique<QtPanelWindow>(), QtScreens::Top::belowDesktopPanels,
                    std::move(cursor)};
        }
        return {std::make_unique<QtMouseLocation>(), std::make_unique<QtPanelWindow>(),
                QtScreens::Top::belowDesktopPanels, nullptr};
    }
    return {std::make_unique<QtMouseLocation>(), std::make_unique<QtPanelWindow>(), QtScreens::Top::edge, nullptr};
}

}  // namespace velmora::linux_platform
