/*
 * Flattens menus into comparable text and looks items up by title for the menu tests.
 */
#include "menu_fixture.hpp"

#include <algorithm>

namespace velmora::test {

std::vector<std::string> render(const Menu& menu) {
    std::vector<std::string> lines;
    for (const MenuItem& item : menu) {
        if (item.separator) {
            lines.emplace_back("-");
            continue;
        }
        std::string line = item.title;
        if (!item.enabled) line += " (disabled)";
        if (item.checked) line += " [x]";
        if (!item.keyEquivalent.empty()) line += " ^" + item.keyEquivalent;
        if (!item.submenu.empty()) line += " >";
        lines.push_back(line);
    }
    return lines;
}

const MenuItem& itemTitled(const Menu& menu, const std::string& title) {
    // With equal titles the first item wins.
    auto it = std::ranges::find_if(menu, [&](const MenuItem& i) { return i.title == title; });
    if (it == menu.end()) {
        ADD_FAILURE() << "no menu item " << title;
        // The failure recorded above does not stop the test, so a reference must still be
        // returned. Being static, this blank item outlives the call.
        static const MenuItem none;
        return none;
    }
    return *it;
}

}  // namespace velmora::test
