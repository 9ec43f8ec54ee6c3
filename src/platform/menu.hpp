#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// How an entry shows whether it is chosen: a check box of its own, or one of the
// radio items among its neighbours, of which one is chosen.
enum class MenuToggle { none, checkmark, radio };

// One entry of a drop-down menu as the core hands it to the platform. Plain value: the
// platform shows it as it stands and calls `action` when the user chooses the entry.
struct MenuItem {
    std::string title;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    MenuToggle toggle = MenuToggle::none;
    // Chooses the item together with the platform's command modifier; empty for none.
    std::string keyEquivalent;
    // The entries of the submenu this item opens; empty when it opens none.
    std::vector<MenuItem> submenu;
    // The value the item stands for, handed back to the action with the item.
    std::optional<double> representedValue;
    // Called on the main thread with the chosen item itself; empty when there is none.
    std::function<void(const MenuItem& sender)> action;

    static MenuItem separatorItem() {
        MenuItem item;
        item.separator = true;
        return item;
    }
};

using Menu = std::vector<MenuItem>;

}  // namespace velmora
