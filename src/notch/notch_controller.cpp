#include "notch/notch_controller.hpp"

#include "notch/hover_zone.hpp"

namespace velmora {

namespace {

Rect panelFrame(const std::optional<ScreenInfo>& screen) {
    const Rect frame = screen ? screen->frame : Rect{};
    const Size size = NotchController::kPanelSize;
    return {frame.x + frame.width / 2 - size.width / 2, frame.maxY() - size.height, size.width,
            size.height};
}

}  // namespace

NotchController::NotchController(Live& live, NotchPlatform platform)
    : live_(live),
      platform_(platform),
      screen_(chooseScreen(platform.screens)),
      metrics_(screen_ ? measureNotch(*screen_) : NotchMetrics{}),
      view_(live, metrics_, platform.clock, platform.mainQueue,
            [&panel = platform.panel] { panel.setNeedsDisplay(); }) {
    platform_.panel.setIgnoresMouseEvents(true);
    platform_.panel.open(panelFrame(screen_), view_);
    platform_.hoverTimer.start(kHoverInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return false;
        checkHover();
        return true;
    });
}

void NotchController::checkHover() {
    const bool hovered = live_.hovered.get();
    const bool open = hovered || live_.pinned.get();
    bool inside = false;
    // Without any screen there is nowhere to hover.
    if (screen_) {
        // A screen that has gone keeps the frame it had last.
        if (auto current = platform_.screens.screen(screen_->id)) screen_->frame = current->frame;
        // A toast never widens the zone: only the collapsed or the expanded body counts.
        const Size body = bodySize(open ? NotchMode::expanded : NotchMode::collapsed, metrics_);
        const Rect zone = hotZone(screen_->frame, body, hovered ? kHoverPad : 0);
        inside = zoneContains(zone, platform_.mouse.mouseLocation());
    }
    if (inside != hovered) live_.hovered = inside;
    if (panelTakesClicks() != inside) platform_.panel.setIgnoresMouseEvents(!inside);
}

bool NotchController::pressPinButton() {
    if (!panelTakesClicks()) return false;
    const std::optional<Rect> pin = view_.pinButtonFrame(kPanelSize);
    if (!pin) return false;
    view_.click(pin->centre(), kPanelSize);
    return true;
}

}  // namespace velmora
