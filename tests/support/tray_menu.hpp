#pragma once

// The program's tray menu as a desktop panel reads and clicks it over DBusMenu, through
// the item a StatusNotifierWatcher took.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "support/status_notifier_watcher.hpp"

namespace velmora::test {

// One top row of the menu.
struct MenuRow {
    std::int32_t id = 0;
    std::string label;
    std::int32_t toggleState = -1;  // none
};

class TrayMenu {
public:
    // The menu of `item`, asked over `client`.
    TrayMenu(sdbus::IConnection& client, const Registration& item);

    // The top rows, after AboutToShow as a panel opens the menu.
    std::vector<MenuRow> open();
    void click(std::int32_t id);

private:
    std::unique_ptr<sdbus::IProxy> menu_;
};

std::optional<MenuRow> rowLabelled(const std::vector<MenuRow>& rows, const std::string& label);

}  // namespace velmora::test
