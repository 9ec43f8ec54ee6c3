/*
 * Picks the screen for the panel and measures its camera notch from the safe area and the two
 * auxiliary areas.
 */
#include "notch/notch_metrics.hpp"

namespace velmora {

std::optional<ScreenInfo> chooseScreen(const Screens& screens) {
    const std::vector<ScreenInfo> all = screens.screens();
    for (const ScreenInfo& screen : all) {
        if (screen.safeAreaTop > 0) return screen;
    }
    if (auto main = screens.mainScreen()) return main;
    if (!all.empty()) return all.front();
    return std::nullopt;
}

NotchMetrics measureNotch(const ScreenInfo& screen) {
    NotchMetrics metrics;
    if (screen.safeAreaTop > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        // A frame 1500 wide with areas of 650 each leaves a notch of 200.
        metrics.width = screen.frame.width - screen.auxiliaryTopLeftArea->width -
                        screen.auxiliaryTopRightArea->width;
        metrics.height = screen.safeAreaTop;
    }
    return metrics;
}

}  // namespace velmora
