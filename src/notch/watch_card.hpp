#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "watch/watch_info.hpp"
#include "notch/screen_map.hpp"
#include "platform/canvas.hpp"
#include "state/live.hpp"

namespace velmora {

// One live figure of the card: a symbol and its value text.
struct StatRow {
    std::string symbol;
    std::string text;
    friend bool operator==(const StatRow&, const StatRow&) = default;
};

// What the expanded notch shows below its top row, as a value: a pure function of Live.
struct WatchCard {
    std::string title;
    // Under the title while a watch is present: its model name when the title is the
    // watch's own name, then its detail line.
    std::vector<std::string> details;
    Color dot;
    ScreenMap map;
    // Horizontal aim, vertical aim, sample rate, battery.
    std::array<StatRow, 4> rows;
};

// Shown for a figure that is not available.
inline constexpr const char* kPlaceholder = "\u2013";

WatchCard watchCard(const Live& live);

// The battery symbol for the watch's charge, or the empty battery without a watch.
std::string batterySymbol(const std::optional<WatchInfo>& watch);

}  // namespace velmora
