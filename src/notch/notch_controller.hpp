#pragma once

#include <memory>
#include <optional>

#include "notch/notch_metrics.hpp"
#include "notch/notch_mode.hpp"
#include "notch/notch_view.hpp"
#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/mouse_location.hpp"
#include "platform/panel_window.hpp"
#include "platform/repeating_timer.hpp"
#include "platform/screens.hpp"
#include "state/live.hpp"

namespace velmora {

// The platform services the notch panel is built on.
struct NotchPlatform {
    const Screens& screens;
    MouseLocation& mouse;
    RepeatingTimer& hoverTimer;
    PanelWindow& panel;
    const Clock& clock;
    MainQueue& mainQueue;
};

// Puts the notch panel on the screen with the camera notch (else the main screen) and
// keeps Live.hovered and the panel's click handling in step with the pointer. The
// screen and its notch are measured once, at construction. Main thread only.
class NotchController {
public:
    static constexpr double kHoverInterval = 0.05;  // s
    static constexpr double kHoverPad = 10;         // points, once hovered
    static constexpr Size kPanelSize{700, 260};     // points, in every mode

    // pairing takes the answers given on the panel; none where the program asks nothing.
    NotchController(Live& live, NotchPlatform platform, PairingPrompt* pairing = nullptr);
    NotchController(const NotchController&) = delete;
    NotchController& operator=(const NotchController&) = delete;

    // The hover timer's work: the pointer over the hot zone hovers the panel and makes
    // it take clicks; anywhere else lets clicks through. Writes only what changes.
    // Returns whether the next check is needed before the mouse moves or the pin changes.
    bool checkHover();

    const NotchMetrics& metrics() const { return metrics_; }
    // The chosen screen as last read; nothing when the system reported none.
    const std::optional<ScreenInfo>& screen() const { return screen_; }
    NotchMode mode() const { return notchMode(live_); }
    // The size the body has, or heads for, in the current mode.
    Size body() const { return bodySize(mode(), metrics_); }
    bool panelTakesClicks() const { return !platform_.panel.ignoresMouseEvents(); }
    // A click on the pin button's centre, as the panel would deliver it: false, and
    // nothing happens, while the panel lets clicks through or shows no pin button.
    bool pressPinButton();
    // The same for an answer to the pairing question, while one waits for it.
    bool pressPairingButton(PairingButton button);

    NotchView& view() { return view_; }

private:
    // Where the pointer counts as over the panel (window-system space), on the current
    // screen, hovered or not. Needs a screen.
    WindowSystemRect restingZone(bool hovered, bool pinned, bool asking) const;
    bool asking() const { return notchMode(live_) == NotchMode::question; }
    bool press(std::optional<Rect> button);
    PanelRect zoneInView(WindowSystemRect zone) const;

    Live& live_;
    NotchPlatform platform_;
    std::optional<ScreenInfo> screen_;
    WindowSystemRect panelFrame_;  // as opened
    NotchMetrics metrics_;
    NotchView view_;
    // What the last check decided from: the same again decides the same.
    struct HoverInputs {
        WindowSystemPoint mouse;
        bool hovered = false;
        bool pinned = false;
        bool asking = false;
        std::optional<WindowSystemRect> frame;
        friend bool operator==(const HoverInputs&, const HoverInputs&) = default;
    };
    std::optional<HoverInputs> lastHover_;
    Subscription pinWakesHover_;
    Subscription questionWakesHover_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
