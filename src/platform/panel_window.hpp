#pragma once

#include "platform/canvas.hpp"
#include "platform/geometry.hpp"

namespace velmora {

// What a panel window shows: drawn on demand, told of clicks. Coordinates are the
// view's own: origin at the top left of the panel, y downward, points.
class PanelContent {
public:
    virtual ~PanelContent() = default;
    // Draws everything the panel shows now, on a transparent canvas of this size.
    virtual void draw(Canvas& canvas, Size size) = 0;
    // A click (press and release) at this point of the view, which has this size; only
    // while the panel takes clicks.
    virtual void click(PanelPoint at, Size size) = 0;
};

// A borderless, transparent, shadowless window that floats above the menu bar on every
// workspace, never takes focus and never activates the program. Main thread only.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // Shows the window at frame (window-system space: origin at the bottom left of the
    // primary screen, y upward) hosting content, which must outlive the window.
    virtual void open(WindowSystemRect frame, PanelContent& content) = 0;
    // While ignoring, every click passes through to what lies below the window. May be
    // called before open; the window then opens that way.
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual bool ignoresMouseEvents() const = 0;
    // Where the pointer counts as over the panel now, in the view's coordinates. A window
    // that learns where the pointer is only while it is over the window itself takes
    // pointer events there while it ignores clicks; others need not use it.
    virtual void setHoverZone(PanelRect zone) = 0;
    // Asks for one more call of the content's draw, soon, on the main thread.
    virtual void setNeedsDisplay() = 0;
};

}  // namespace velmora
