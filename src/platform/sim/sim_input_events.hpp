#pragma once

#include <vector>

#include "platform/input_events.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// Displays and a cursor that a test sets; records every posted event. A posted mouse
// event moves the cursor to its point, as the real system does.
class SimInputEvents final : public InputEvents {
public:
    struct MouseEvent {
        MouseEventType type;
        Point at;
        MouseButton button;
        friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
    };

    explicit SimInputEvents(SimRecorder& recorder) : recorder_(recorder) {}

    std::optional<DisplayPoint> cursorLocation() override { return cursor_; }
    void postMouse(MouseEventType type, DisplayPoint at, MouseButton button) override;
    void postScroll(std::int32_t pixels) override;
    DisplayRect mainDisplayBounds() override;
    std::span<const DisplayRect> activeDisplays() override { return displays_; }

    // The first display is the main one.
    void setDisplays(std::vector<Rect> displays) { displays_ = std::move(displays); }
    void setCursor(Point at) { cursor_ = at; }
    void setRefuseEvents(bool refuse) { refuse_ = refuse; }

    const std::vector<MouseEvent>& mouseEvents() const { return mouseEvents_; }
    const std::vector<std::int32_t>& scrolls() const { return scrolls_; }
    void clearRecord();

private:
    SimRecorder& recorder_;
    std::vector<Rect> displays_{{0, 0, 1440, 900}};
    Point cursor_{};
    bool refuse_ = false;
    std::vector<MouseEvent> mouseEvents_;
    std::vector<std::int32_t> scrolls_;
};

}  // namespace velmora::sim
