/*
 * Words the menu's text rows from plain values, without reading or changing any state. An empty
 * optional from bluetoothTroubleLine means there is no trouble to show, and the menu falls back to
 * statusLine.
 */
#include "menu/menu_lines.hpp"

#include "watch/watch_models.hpp"

namespace velmora {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";

}  // namespace

std::string statusLine(Phase phase, std::string_view appName) {
    switch (phase) {
        case Phase::waiting: return "Waiting for your watch: open " + std::string(appName) + " on it";
        case Phase::live: return "Connected";
        case Phase::paused: return "Paused on the watch";
        case Phase::idle: return "Watch disconnected";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<std::string> bluetoothTroubleLine(Phase phase, std::optional<ManagerState> bluetooth) {
    // While the watch is live or paused, the phase tells more than the adapter's state.
    if (phase != Phase::waiting && phase != Phase::idle) return std::nullopt;
    // A state not reported yet counts as no trouble.
    if (!bluetooth || *bluetooth == ManagerState::poweredOn) return std::nullopt;
    switch (*bluetooth) {
        case ManagerState::poweredOff: return "Bluetooth is off: turn it on to pair your watch";
        case ManagerState::unsupported: return "No Bluetooth LE adapter on this computer";
        case ManagerState::unauthorized: return "Bluetooth access denied: see Troubleshooting in the README";
        default: return "Waiting for Bluetooth\u2026";
    }
}

// A level of 80 while charging gives the name, the model and "80% charging", with dots between; a
// level of -1 leaves out the charging word as well.
std::string watchLine(const WatchInfo& watch) {
    std::string line = watch.name;
    line.append(kSeparator).append(modelName(watch.model));
    // A negative level means the watch does not know it.
    if (watch.battery >= 0) {
        line.append(kSeparator).append(std::to_string(watch.battery)).append("%");
        if (watch.charging) line.append(" charging");
    }
    return line;
}

}  // namespace velmora
