/*
 * Simulates the icon and menu of a status item. Each opening asks the delegate for a new menu and
 * stores it in menu_, replacing the last one; choosing an item opens the menu first and then walks
 * that stored copy by title. The describe functions turn menu and icon into JSON for the recorder.
 */
#include "platform/sim/sim_status_item.hpp"

#include <algorithm>

namespace velmora::sim {

std::optional<SymbolImage> SimStatusItem::symbolImage(const std::string& name,
                                                      const std::string& accessibilityDescription) {
    if (!symbolsAvailable_) return std::nullopt;
    return SymbolImage{name, accessibilityDescription};
}

SimStatusItem::Icon SimStatusItem::icon() const {
    return {image_ ? std::optional(image_->symbol) : std::nullopt, dimmed_};
}

const Menu& SimStatusItem::open() {
    // Without a delegate the menu is empty, so choosing any title then fails as a missing item.
    menu_ = delegate_ ? delegate_->menuNeedsUpdate() : Menu{};
    return menu_;
}

// The menu is built even when the recorder has no sink, because the argument is evaluated before
// the call.
void SimStatusItem::openAndObserve() { recorder_.observe("menu", {{"items", describe(open())}}); }

std::optional<std::string> SimStatusItem::choose(std::span<const std::string> path) {
    // Checked before opening, so an empty path does not make the delegate build a menu.
    if (path.empty()) return "no menu item given";
    const Menu* level = &open();
    const MenuItem* chosen = nullptr;
    // Each title after the first is looked up in the submenu of the item before it. For {"A",
    // "B"}, A is found at the top level, then B in A's submenu.
    for (const std::string& title : path) {
        if (chosen) {
            if (chosen->submenu.empty()) return "menu item \"" + chosen->title + "\" has no submenu";
            level = &chosen->submenu;
        }
        // With duplicate titles the first match wins, even if it is disabled and a later one is
        // not.
        auto it = std::ranges::find_if(
            *level, [&](const MenuItem& item) { return !item.separator && item.title == title; });
        if (it == level->end()) return "no menu item \"" + title + "\"";
        // This holds for parents too: a disabled item blocks the way to its submenu.
        if (!it->enabled) return "menu item \"" + title + "\" is disabled";
        chosen = &*it;
    }
    if (!chosen->submenu.empty()) return "menu item \"" + chosen->title + "\" opens a submenu";
    // The action gets its own copy: it may lead to the menu being rebuilt.
    const MenuItem sender = *chosen;
    // An item without an action still counts as chosen, and nothing is returned as for any
    // success.
    if (sender.action) sender.action(sender);
    return std::nullopt;
}

SimRecorder::Observation SimStatusItem::describe(const Menu& menu) {
    SimRecorder::Observation items = SimRecorder::Observation::array();
    for (const MenuItem& item : menu) {
        if (item.separator) {
            items.push_back({{"separator", true}});
            continue;
        }
        // Submenus are described recursively to any depth; an item without one gets null, not an
        // empty array.
        items.push_back({{"title", item.title},
                         {"enabled", item.enabled},
                         {"checked", item.checked},
                         {"key", item.keyEquivalent},
                         {"submenu", item.submenu.empty() ? SimRecorder::Observation(nullptr)
                                                          : describe(item.submenu)}});
    }
    return items;
}

SimRecorder::Observation SimStatusItem::describeIcon() const {
    const Icon shown = icon();
    return {{"symbol", shown.symbol ? SimRecorder::Observation(*shown.symbol)
                                    : SimRecorder::Observation(nullptr)},
            {"dimmed", shown.dimmed}};
}

}  // namespace velmora::sim
