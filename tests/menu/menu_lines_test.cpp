/*
 * Checks the functions that build the menu's texts from plain values, without a menu, a receiver
 * or queues. Most tests are tables in which each row gives the inputs and the exact text expected,
 * or no text where the line is to be left out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu/app_name.hpp"
#include "menu/menu_lines.hpp"
#include "platform/sim/sim_bundle.hpp"

namespace velmora {
namespace {

TEST(StatusLine, NamesEachPhaseAndTheAppWhileWaiting) {
    EXPECT_EQ(statusLine(Phase::waiting, "Velmora"), "Waiting for your watch: open Velmora on it");
    EXPECT_EQ(statusLine(Phase::waiting, ""), "Waiting for your watch: open  on it");
    EXPECT_EQ(statusLine(Phase::live, "Velmora"), "Connected");
    EXPECT_EQ(statusLine(Phase::paused, "Velmora"), "Paused on the watch");
    EXPECT_EQ(statusLine(Phase::idle, "Velmora"), "Watch disconnected");
}

// Waiting and idle are the phases without a watch. In live and paused even a Bluetooth state that
// means trouble gives no line.
TEST(BluetoothTroubleLine, TakesTheFirstLineOnlyWhileNoWatchIsConnected) {
    struct Case {
        Phase phase;
        std::optional<ManagerState> bluetooth;
        std::optional<std::string> line;
    };
    const std::string off = "Bluetooth is off: turn it on to pair your watch";
    // A state not yet known gives no line, just like poweredOn. The value 9 matches no named state
    // and gets the general waiting text, as unknown and resetting do.
    const Case cases[] = {
        {Phase::waiting, std::nullopt, std::nullopt},
        {Phase::waiting, ManagerState::poweredOn, std::nullopt},
        {Phase::waiting, ManagerState::poweredOff, off},
        {Phase::idle, ManagerState::poweredOff, off},
        {Phase::waiting, ManagerState::unsupported, "No Bluetooth LE adapter on this computer"},
        {Phase::idle, ManagerState::unauthorized, "Bluetooth access denied: see Troubleshooting in the README"},
        {Phase::waiting, ManagerState::unknown, "Waiting for Bluetooth\u2026"},
        {Phase::idle, ManagerState::resetting, "Waiting for Bluetooth\u2026"},
        {Phase::waiting, static_cast<ManagerState>(9), "Waiting for Bluetooth\u2026"},
        {Phase::live, ManagerState::poweredOff, std::nullopt},
        {Phase::paused, ManagerState::unauthorized, std::nullopt},
    };
    for (const Case& c : cases) {
        // On failure the phase and the state are shown as numbers, with -1 for no state.
        EXPECT_EQ(bluetoothTroubleLine(c.phase, c.bluetooth), c.line)
            << static_cast<int>(c.phase) << " " << (c.bluetooth ? static_cast<int>(*c.bluetooth) : -1);
    }
}

TEST(WatchLine, JoinsNameModelAndBattery) {
    struct Case {
        WatchInfo watch;
        const char* line;
    };
    // A battery of -1 means no reading and drops the whole last part, "charging" included, while 0
    // is a real level and is shown. A model not in the table, such as "Watch99,1", becomes plain
    // "Apple Watch". The name is not trimmed, so its two trailing spaces and the separator's own
    // make three.
    const Case cases[] = {
        {{"Watch6,18", "10.0", 87, true, "Desk"}, "Desk · Apple Watch Ultra · 87% charging"},
        {{"Watch6,18", "10.0", -1, true, "Desk"}, "Desk · Apple Watch Ultra"},
        {{"Watch6,18", "10.0", 0, false, "Desk"}, "Desk · Apple Watch Ultra · 0%"},
        {{"Watch6,18", "10.0", 100, false, "Desk"}, "Desk · Apple Watch Ultra · 100%"},
        {{"Watch6,1", "10.0", 50, false, ""}, " · Apple Watch Series 6 · 50%"},
        {{"Watch99,1", "10.0", 12, false, "Desk"}, "Desk · Apple Watch · 12%"},
        {{"", "", 12, false, "  Kim’s  "}, "  Kim’s   · Apple Watch · 12%"},
    };
    for (const Case& c : cases) EXPECT_EQ(watchLine(c.watch), c.line) << c.line;
}

TEST(WatchLine, SeparatorIsSpaceMiddleDotSpace) {
    // The separator is spelled out as the UTF-8 bytes of U+00B7, so a similar-looking dot cannot
    // pass unnoticed.
    EXPECT_EQ(watchLine({"Watch6,18", "", -1, false, "A"}), "A \xC2\xB7 Apple Watch Ultra");
}

TEST(AppName, FallsFromDisplayNameToBundleNameToVelmora) {
    struct Case {
        std::optional<std::string> displayName;
        std::optional<std::string> bundleName;
        const char* name;
    };
    // The display name wins over the bundle name, and "Velmora" is used when both are absent.
    const Case cases[] = {
        {"Pointer", "PointerApp", "Pointer"},
        {std::nullopt, "PointerApp", "PointerApp"},
        {std::nullopt, std::nullopt, "Velmora"},
        {"", "PointerApp", ""},
        {std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // A new bundle for each row keeps names from the row before out of the result.
        sim::SimBundle bundle;
        bundle.setDisplayName(c.displayName);
        bundle.setBundleName(c.bundleName);
        EXPECT_EQ(appName(bundle), c.name);
    }
}

}  // namespace
}  // namespace velmora
