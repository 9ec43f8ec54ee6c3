#pragma once

#include <memory>

#include "platform/panel_window.hpp"

namespace velmora::linux_platform {

class PanelWidget;

// The panel as a frameless, translucent tool window that stays above other windows,
// never takes focus and has no taskbar entry. On X11 its input shape is empty while it
// ignores the mouse and the drawn body while it takes clicks; where no compositing
// manager runs, its visible shape is cut to the drawn body too, since transparent
// pixels would show black there. Main thread, with the application object.
class QtPanelWindow final : public PanelWindow {
public:
    QtPanelWindow();
    ~QtPanelWindow() override;
    QtPanelWindow(const QtPanelWindow&) = delete;
    QtPanelWindow& operator=(const QtPanelWindow&) = delete;

    void open(WindowSystemRect frame, PanelContent& content) override;
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override;
    // The X server tells where the pointer is anywhere: the zone changes nothing here.
    void setHoverZone(PanelRect) override {}
    void setNeedsDisplay() override;

    // The X window, 0 until open.
    unsigned long nativeWindow() const;

private:
    std::unique_ptr<PanelWidget> widget_;
};

}  // namespace velmora::linux_platform
