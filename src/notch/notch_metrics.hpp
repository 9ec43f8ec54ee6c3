#pragma once

#include <optional>

#include "platform/screens.hpp"

namespace velmora {

// The camera notch of a screen, in points.
struct NotchMetrics {
    static constexpr double kFallbackHeight = 24;  // points, a screen without a notch

    // The part of the top edge that belongs to neither auxiliary top area; 0 without one.
    double width = 0;
    // The top safe-area inset, or kFallbackHeight without a notch.
    double height = kFallbackHeight;
    friend bool operator==(const NotchMetrics&, const NotchMetrics&) = default;
};

// The first screen with a camera notch; else the main screen; else the first screen;
// nothing when the system reports no screen at all.
std::optional<ScreenInfo> chooseScreen(const Screens& screens);

// A screen with a top inset and both auxiliary areas has a notch between the areas;
// any other gets the fallback metrics.
NotchMetrics measureNotch(const ScreenInfo& screen);

}  // namespace velmora
