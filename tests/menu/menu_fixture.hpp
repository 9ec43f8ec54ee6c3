#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/receiver.hpp"
#include "menu/status_menu.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace velmora::test {

// Live, a Receiver and the status menu on the simulated platform at t = 100 s. The
// menu is made on first use, so that a test can set up the store, the arguments and
// the platform first.
class MenuFixture : public ::testing::Test {
protected:
    static constexpr const char* kHelpUrl = "https://velmora.test/readme#permissions";

    StatusMenu& menu() {
        if (!menu_) {
            menu_.emplace(live, receiver, arguments,
                          StatusMenuPlatform{platform.statusItem, platform.bundle,
                                             platform.loginItem, platform.trust,
                                             platform.urlOpener, platform.aboutWindow,
                                             platform.termination, platform.defaults,
                                             platform.console, kHelpUrl});
            platform.scheduler.runDue();
        }
        return *menu_;
    }
    void dropMenu() { menu_.reset(); }

    // Opens the menu as a person would.
    const Menu& open() {
        menu();
        return platform.statusItem.open();
    }
    // Opens the menu and chooses by titles; fails the test when that is impossible.
    void choose(std::vector<std::string> path) {
        menu();
        const auto error = platform.statusItem.choose(path);
        ASSERT_FALSE(error) << *error;
        platform.scheduler.runDue();
    }

    sim::SimPlatform platform{100};
    Live live{platform.mainQueue, platform.defaults};
    Receiver receiver{live, PointerSettings{},
                      ReceiverPlatform{platform.serialQueue, platform.mainQueue, platform.peripheral,
                                       platform.input, platform.scheduler, platform.hostName,
                                       platform.console}};
    std::vector<std::string> arguments;

private:
    std::optional<StatusMenu> menu_;
};

// One line per item, to compare whole menus at a glance: "-" for a separator, then the
// title with "(disabled)", "[x]" for a checkmark, "^q" for a key and ">" for a submenu.
std::vector<std::string> render(const Menu& menu);

// The item with this title; fails the test when there is none.
const MenuItem& itemTitled(const Menu& menu, const std::string& title);

}  // namespace velmora::test
