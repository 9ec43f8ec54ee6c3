#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "link/pairing_prompt.hpp"
#include "notch/notch_controller.hpp"
#include "platform/sim/sim_canvas.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace velmora::test {

// A notch controller and its Live on the simulated platform at t = 100 s, built on
// first use so a test can arrange the screens and the store first. By default the
// screen is 1512 × 982 with a camera notch 200 wide and 32 high.
class NotchFixture : public ::testing::Test {
protected:
    static constexpr double kStart = 100;  // s
    static constexpr Rect kScreen{0, 0, 1512, 982};
    static constexpr double kNotchWidth = 200;
    static constexpr double kNotchHeight = 32;

    NotchFixture() {
        platform.screens.clear();
        const double aux = (kScreen.width - kNotchWidth) / 2;
        notchedScreen = platform.screens.add(kScreen, kNotchHeight, aux, aux);
    }

    NotchController& notch() {
        if (!controller_) {
            if (answersPairing)
                prompt_.emplace(live, platform.pairingAgent, platform.serialQueue, platform.mainQueue);
            controller_.emplace(live,
                                NotchPlatform{platform.screens, platform.mouse, platform.hoverTimer,
                                              platform.panel, platform.scheduler, platform.mainQueue},
                                prompt_ ? &*prompt_ : nullptr);
            platform.scheduler.runDue();
        }
        return *controller_;
    }

    double now() const { return platform.scheduler.now(); }
    void at(double t) {
        notch();
        platform.scheduler.advanceTo(t);
    }
    void wait(double d) { at(now() + d); }
    // Just past the next run of the hover check.
    void tick() { wait(NotchController::kHoverInterval + 1e-6); }
    // Runs what a change just made in Live sets off at this moment.
    void settleNow() {
        notch();
        platform.scheduler.runDue();
    }
    // Far enough for every animation to have come to rest.
    void waitForRest() { wait(2); }

    // Points on the screen's top edge, in window-system space (y up).
    static constexpr double kCentreX = kScreen.width / 2;
    static constexpr double kTop = kScreen.height;

    sim::SimCanvas render() {
        notch();
        sim::SimCanvas canvas;
        platform.panel.render(canvas);
        return canvas;
    }

    sim::SimPlatform platform{kStart};
    Live live{platform.mainQueue, platform.defaults};
    ScreenId notchedScreen = 0;
    // Whether the panel is given the sim agent's prompt to answer pairing questions.
    bool answersPairing = true;

private:
    std::optional<PairingPrompt> prompt_;
    std::optional<NotchController> controller_;
};

}  // namespace velmora::test
