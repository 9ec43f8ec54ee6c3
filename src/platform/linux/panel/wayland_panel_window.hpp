#pragma once

#include <memory>
#include <string>

#include "platform/panel_window.hpp"

namespace velmora::linux_platform {

class ReportedMouseLocation;

// The panel as a layer-shell overlay surface on the top edge of its output, centred,
// reserving no space and never taking the keyboard, painted with QPainter into
// shared-memory buffers on a Wayland connection of its own that the main loop reads.
// Frames follow the X11 panel's rules: one only when the picture changed, and only the
// changed part copied and damaged. Its input region is the drawn body while it takes
// clicks and the hover zone while it does not: there it tells `pointer` where the
// pointer is. Main thread, with the application object.
class WaylandPanelWindow final : public PanelWindow {
public:
    struct OpenResult {
        std::unique_ptr<WaylandPanelWindow> panel;  // absent when it cannot be had
        // Why, in one line; empty when the compositor simply offers no layer shell.
        std::string error;
    };
    // On the compositor at $WAYLAND_DISPLAY, when it offers zwlr_layer_shell_v1.
    static OpenResult open(ReportedMouseLocation& pointer);

    ~WaylandPanelWindow() override;
    WaylandPanelWindow(const WaylandPanelWindow&) = delete;
    WaylandPanelWindow& operator=(const WaylandPanelWindow&) = delete;

    void open(WindowSystemRect frame, PanelContent& content) override;
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override;
    void setHoverZone(PanelRect zone) override;
    void setNeedsDisplay() override;

    // Frames committed so far: what a still panel must not add to.
    long framesCommitted() const;

    struct State;  // public for the protocol's event handlers

private:
    explicit WaylandPanelWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace velmora::linux_platform
