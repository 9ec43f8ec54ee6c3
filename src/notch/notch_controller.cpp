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
      panelFrame_(panelFrame(screen_)),
      metrics_(screen_ ? measureNotch(*screen_) : NotchMetrics{}),
      view_(live, metrics_, platform.clock, platform.mainQueue,
            [&panel = platform.panel] { panel.setNeedsDisplay(); }) {
    platform_.panel.setIgnoresMouseEvents(true);
    if (screen_) platform_.panel.setHoverZone(zoneInView(restingZone(false, live_.pinned.get())));
    platform_.panel.open(panelFrame_, view_);
    // While the mouse rests the check sleeps, where the system says when it moves.
    platform_.hoverTimer.start(kHoverInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return false;
        if (checkHover()) return true;
        const bool told = platform_.mouse.notifyNextMotion([this, alive] {
            if (!alive.expired()) platform_.hoverTimer.wake();
        });
        return !told;
    });
    pinWakesHover_ = live_.pinned.subscribe([this](bool) { platform_.hoverTimer.wake(); });
}

bool NotchController::checkHover() {
    const bool hovered = live_.hovered.get();
    const bool pinned = live_.pinned.get();
    const Point mouse = platform_.mouse.mouseLocation();
    bool inside = false;
    // Without any screen there is nowhere to hover.
    if (screen_) {
        // A screen that has gone keeps the frame it had last.
        if (auto current = platform_.screens.screen(screen_->id)) screen_->frame = current->frame;
        // A toast never widens the zone: only the collapsed or the expanded body counts.
        inside = zoneContains(restingZone(hovered, pinned), mouse);
        // The zone the next check will use, so that a window that sees the pointer only
        // over itself sees it there.
        platform_.panel.setHoverZone(zoneInView(restingZone(inside, pinned)));
    }
    if (inside != hovered) live_.hovered = inside;
    if (panelTakesClicks() != inside) platform_.panel.setIgnoresMouseEvents(!inside);

    const HoverInputs inputs{mouse, hovered, pinned, screen_ ? std::optional(screen_->frame) : std::nullopt};
    const bool same = inputs == lastHover_;
    lastHover_ = inputs;
    return !same;
}

Rect NotchController::restingZone(bool hovered, bool pinned) const {
    const Size body = bodySize(hovered || pinned ? NotchMode::expanded : NotchMode::collapsed, metrics_);
    return hotZone(screen_->frame, body, hovered ? kHoverPad : 0);
}

Rect NotchController::zoneInView(Rect zone) const {
    return {zone.x - panelFrame_.x, panelFrame_.maxY() - zone.maxY(), zone.width, zone.height};
}

bool NotchController::pressPinButton() {
    if (!panelTakesClicks()) return false;
    const std::optional<Rect> pin = view_.pinButtonFrame(kPanelSize);
    if (!pin) return false;
    view_.click(pin->centre(), kPanelSize);
    return true;
}

}  // namespace velmora
