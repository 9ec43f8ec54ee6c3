#pragma once

#include <optional>
#include <vector>

#include "platform/panel_window.hpp"

namespace velmora::sim {

// A panel that remembers how it was opened and every switch of its click handling,
// counts redraw requests, and lets a test click it or render it into a canvas.
class SimPanelWindow final : public PanelWindow {
public:
    void open(WindowSystemRect frame, PanelContent& content) override {
        frame_ = frame;
        content_ = &content;
    }
    void setIgnoresMouseEvents(bool ignores) override {
        ignores_ = ignores;
        switches_.push_back(ignores);
    }
    bool ignoresMouseEvents() const override { return ignores_; }
    void setHoverZone(PanelRect zone) override { hoverZone_ = zone; }
    void setNeedsDisplay() override { ++displayRequests_; }

    bool isOpen() const { return content_ != nullptr; }
    std::optional<Rect> frame() const { return frame_; }
    // Every setIgnoresMouseEvents call, in order.
    const std::vector<bool>& switches() const { return switches_; }
    int displayRequests() const { return displayRequests_; }
    std::optional<Rect> hoverZone() const { return hoverZone_; }

    // A click at a point of the view. While the panel ignores mouse events the click
    // passes through to whatever lies below: false, and the content hears nothing.
    bool click(Point at) {
        if (!content_ || ignores_) return false;
        content_->click(at, {frame_->width, frame_->height});
        return true;
    }

    void render(Canvas& canvas) {
        if (content_) content_->draw(canvas, {frame_->width, frame_->height});
    }

private:
    std::optional<Rect> frame_;
    PanelContent* content_ = nullptr;
    bool ignores_ = false;
    std::optional<Rect> hoverZone_;
    std::vector<bool> switches_;
    int displayRequests_ = 0;
};

}  // namespace velmora::sim
