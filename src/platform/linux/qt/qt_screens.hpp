#pragma once

#include <functional>
#include <memory>

#include <QPointF>
#include <QRect>
#include <QRectF>

#include "platform/mouse_location.hpp"
#include "platform/linux/qt/x11_motion_watch.hpp"
#include "platform/linux/qt/x11_work_area.hpp"
#include "platform/screens.hpp"

namespace velmora::linux_platform {

// Between Qt's virtual desktop (y downward from the top left of the desktop) and the
// window-system space of the core (origin at the bottom left of the primary screen, y
// upward). Main thread, with the application object.
WindowSystemRect windowSystemRect(const QRectF& desktop);
QRectF desktopRect(const WindowSystemRect& windowSystem);
WindowSystemPoint windowSystemPoint(const QPointF& desktop);
// A point in the X server's pixels (the compositor's layout under Xwayland), as Qt
// scales it, in window-system space.
WindowSystemPoint windowSystemPointOfNative(Point native);

// The screens Qt knows. None reports a camera housing: no top inset, no side areas.
class QtScreens final : public Screens {
public:
    enum class Top {
        edge,
        // Where a desktop's bar covers the top of the screen for windows like the panel
        // (GNOME's top bar over Xwayland), each frame starts below it, at the top of
        // the work area the desktop publishes (two or three X round trips a call).
        belowDesktopPanels,
    };
    explicit QtScreens(Top top = Top::edge) : top_(top) {}

    std::vector<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    std::optional<ScreenInfo> screen(ScreenId id) const override;

private:
    std::vector<QRect> workAreas() const;

    Top top_;
    mutable X11WorkAreas workAreas_;
};

// The pointer as the window system reports it; on X11 its moves too, both through a
// connection of its own.
class QtMouseLocation final : public MouseLocation {
public:
    QtMouseLocation();
    ~QtMouseLocation() override;
    WindowSystemPoint mouseLocation() const override;
    bool notifyNextMotion(std::function<void()> moved) override;

private:
    X11MotionWatch* motion() const;

    mutable std::unique_ptr<X11MotionWatch> motion_;
    mutable bool motionTried_ = false;
};

}  // namespace velmora::linux_platform
