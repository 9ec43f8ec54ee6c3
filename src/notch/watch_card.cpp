/*
 * Turns the current state into the texts, symbols and colours of the expanded card, without
 * drawing or changing anything. The aim and rate figures depend on the phase being live, while
 * title, details and battery depend on the watch being present. A figure that is not available
 * keeps its row and shows the placeholder.
 */
#include "notch/watch_card.hpp"

#include <cstdio>
#include <cstring>

#include "watch/watch_models.hpp"
#include "notch/palette.hpp"

namespace velmora {

namespace {

constexpr const char* kNoWatchTitle = "Apple Watch";

std::string degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f\u00B0", value);
    // The card negates the horizontal angle, and a negative zero or a small negative that
    // rounds away would read as a lean the watch does not have.
    if (std::strcmp(text, "-0.0\u00B0") == 0) text[0] = '+';
    return text;
}

std::string title(const std::optional<WatchInfo>& watch) {
    if (!watch) return kNoWatchTitle;
    return watch->name.empty() ? modelName(watch->model) : watch->name;
}

// The model name is a line of its own when the watch has a name; otherwise title() already shows
// it, and it would appear twice.
std::vector<std::string> details(const std::optional<WatchInfo>& watch) {
    if (!watch) return {};
    std::vector<std::string> lines;
    if (!watch->name.empty()) lines.push_back(modelName(watch->model));
    lines.push_back(detailLine(*watch));
    return lines;
}

}  // namespace

// Rounds the charge to the nearest quarter: 87 gives the 75 symbol, 88 the full one, and 12 the
// empty one. A negative charge means unknown and is tested first, so it shows empty even while
// charging.
std::string batterySymbol(const std::optional<WatchInfo>& watch) {
    if (!watch || watch->battery < 0) return "battery.0percent";
    if (watch->charging) return "battery.100percent.bolt";
    if (watch->battery >= 88) return "battery.100percent";
    if (watch->battery >= 63) return "battery.75percent";
    if (watch->battery >= 38) return "battery.50percent";
    if (watch->battery >= 13) return "battery.25percent";
    return "battery.0percent";
}

WatchCard watchCard(const Live& live) {
    const bool steering = live.phase.get() == Phase::live;
    const std::optional<WatchInfo>& watch = live.watch.get();
    // Guards the reads of the watch's charge below, which need both a watch and a known charge.
    const bool charge = watch && watch->battery >= 0;
    return {
        title(watch),
        details(watch),
        phaseColor(live.phase.get()),
        ScreenMap{live.pointer.get(), steering},
        {{
            {"arrow.left.and.right", steering ? degrees(-live.aimLeft.get()) : kPlaceholder},
            {"arrow.up.and.down", steering ? degrees(live.aimUp.get()) : kPlaceholder},
            {"waveform", steering ? std::to_string(live.rate.get()) + " Hz" : kPlaceholder},
            {batterySymbol(watch), charge ? std::to_string(watch->battery) + "%" : kPlaceholder},
        }},
    };
}

}  // namespace velmora
