#include "notch/notch_controller.hpp"

#include "notch/hover_zone.hpp"

namespace velmora {

namespace {

WindowSystemRect panelFrame(const std::optional<ScreenInfo>& screen) {
    const WindowSystemRect frame = screen ? screen->frame : Rect{};
    const Size size = NotchController::kPanelSize;
    return {frame.x + frame.width / 2 - size.width / 2, frame.maxY() - size.height, size.width,
            size.height};
}

}  // namespace

NotchController::NotchController(Live& live, NotchPlatform platform, PairingPrompt* pairing)
    : live_(live),
      platform_(platform),
      screen_(chooseScreen(platform.screens)),
      panelFrame_(panelFrame(screen_)),
      metrics_(screen_ ? measureNotch(*screen_) : NotchMetrics{}),
      view_(live, metrics_, platform.clock, platform.mainQueue,
            [&panel = platform.panel] { panel.setNeedsDisplay(); }, pairing) {
    platform_.panel.setIgnoresMouseEvents(true);
    if (screen_) platform_.panel.setHoverZone(zoneInView(restingZone(false, live_.pinned.get(), asking())));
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
    // A question that comes or goes under a resting pointer moves the zone all the same.
    questionWakesHover_ =
        live_.pairing.subscribe([this](const std::optional<PairingQuestion>&) { platform_.hoverTimer.wake(); });
}

bool NotchController::checkHover() {
    const bool hovered = live_.hovered.get();
    const bool pinned = live_.pinned.get();
    const bool asks = asking();
    const WindowSystemPoint mouse = platform_.mouse.mouseLocation();
    bool inside = false;
    // Without any screen there is nowhere to hover.
    if (screen_) {
        // A screen that has gone keeps the frame it had last.
        if (auto current = platform_.screens.screen(screen_->id)) screen_->frame = current->frame;
        // A toast never widens the zone: only the collapsed or the expanded body counts,
        // or the question's, whose answers must take clicks.
        inside = zoneContains(restingZone(hovered, pinned, asks), mouse);
        // The zone the next check will use, so that a window that sees the pointer only
        // over itself sees it there.
        platform_.panel.setHoverZone(zoneInView(restingZone(inside, pinned, asks)));
    }
    if (inside != hovered) live_.hovered = inside;
    if (panelTakesClicks() != inside) platform_.panel.setIgnoresMouseEvents(!inside);

    const HoverInputs inputs{mouse, hovered, pinned, asks, screen_ ? std::optional(screen_->frame) : std::nullopt};
    const bool same = inputs == lastHover_;
    lastHover_ = inputs;
    return !same;
}

WindowSystemRect NotchController::restingZone(bool hovered, bool pinned, bool asking) const {
    const NotchMode mode = asking                 ? NotchMode::question
                           : hovered || pinned ? NotchMode::expanded
                                               : NotchMode::collapsed;
    const Size body = bodySize(mode, metrics_);
    return hotZone(screen_->frame, body, hovered ? kHoverPad : 0);
}

PanelRect NotchController::zoneInView(WindowSystemRect zone) const {
    return {zone.x - panelFrame_.x, panelFrame_.maxY() - zone.maxY(), zone.width, zone.height};
}

bool NotchController::pressPinButton() { return press(view_.pinButtonFrame(kPanelSize)); }

bool NotchController::pressPairingButton(PairingButton button) {
    return press(view_.pairingButtonFrame(button, kPanelSize));
}

bool NotchController::press(std::optional<Rect> button) {
    if (!panelTakesClicks() || !button) return false;
    view_.click(button->centre(), kPanelSize);
    return true;
}

}  // namespace velmora
