/*
 * Builds the whole status menu from the current state each time menuNeedsUpdate is called. Rows
 * are read from Live, the settings and the platform services, and each action leads back to a
 * StatusMenu method that changes that state. An action does not touch the menu already built; its
 * effect shows in the next one. The items capture this, so they must not be used after the
 * StatusMenu is gone.
 */
#include "menu/status_menu.hpp"

#include <cmath>

#include "menu/menu_lines.hpp"

namespace velmora {

namespace {

MenuItem disabledLine(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

MenuItem submenuItem(std::string title, Menu submenu) {
    MenuItem item;
    item.title = std::move(title);
    item.submenu = std::move(submenu);
    return item;
}

}  // namespace

// Binds a method that needs nothing from the clicked item; presetMenu binds those that read its
// value.
MenuItem StatusMenu::actionItem(std::string title, void (StatusMenu::*action)()) {
    MenuItem item;
    item.title = std::move(title);
    item.action = [this, action](const MenuItem&) { (this->*action)(); };
    return item;
}

Menu StatusMenu::presetMenu(std::span<const Preset> presets, double current,
                            void (StatusMenu::*pick)(const MenuItem&)) {
    Menu menu;
    for (const Preset& preset : presets) {
        MenuItem item;
        item.title = std::string(preset.title);
        // The pick method reads the number from here, not from the title, and does nothing when it
        // is missing.
        item.representedValue = preset.value;
        item.toggle = MenuToggle::radio;
        // Compared with a tolerance, so a tiny rounding difference still marks the preset. A value
        // set elsewhere that is near no preset leaves them all unmarked.
        item.checked = std::abs(preset.value - current) < kPresetTolerance;
        item.action = [this, pick](const MenuItem& sender) { (this->*pick)(sender); };
        menu.push_back(std::move(item));
    }
    return menu;
}

// A pending question takes precedence over the note of an earlier outcome. Either one brings its
// own separator, so with neither the menu gets no empty section.
void StatusMenu::addPairingRows(Menu& menu) {
    if (const auto& question = live_.pairing.get()) {
        menu.push_back(disabledLine(questionLine(*question)));
        if (const auto code = codeLine(*question)) menu.push_back(disabledLine(*code));
        // A code that is merely shown has asks false and gets no buttons, as there is nothing to
        // answer; nor does a question when no PairingPrompt is there to take the answer.
        if (question->asks && platform_.pairing) {
            menu.push_back(actionItem(kPairTitle, &StatusMenu::pair));
            menu.push_back(actionItem(kDontPairTitle, &StatusMenu::dontPair));
        }
        menu.push_back(MenuItem::separatorItem());
    } else if (const auto& note = live_.pairingNote.get()) {
        menu.push_back(disabledLine(noteLine(*note)));
        menu.push_back(MenuItem::separatorItem());
    }
}

Menu StatusMenu::menuNeedsUpdate() {
    Menu menu;
    // Bluetooth trouble replaces the status line, so the first row is one or the other.
    menu.push_back(disabledLine(
        bluetoothTroubleLine(live_.phase, live_.bluetooth).value_or(statusLine(live_.phase))));
    if (const auto& watch = live_.watch.get()) menu.push_back(disabledLine(watchLine(*watch)));
    menu.push_back(MenuItem::separatorItem());
    addPairingRows(menu);

    // Asked afresh at every opening, so the line goes as soon as the user grants it.
    if (!platform_.trust.isTrusted(false)) {
        menu.push_back(actionItem(platform_.trust.advice().menuTitle, &StatusMenu::openAccessibility));
        menu.push_back(MenuItem::separatorItem());
    }

    // The mark follows settings_, which the pick methods change, so the next menu shows the new
    // choice.
    menu.push_back(submenuItem("Pointer Speed", presetMenu(speedPresets(), settings_.speed,
                                                           &StatusMenu::pickSpeed)));
    menu.push_back(submenuItem("Steadiness", presetMenu(steadinessPresets(), settings_.steady,
                                                        &StatusMenu::pickSteadiness)));

    MenuItem pin = actionItem("Keep Notch Panel Open", &StatusMenu::togglePin);
    pin.toggle = MenuToggle::checkmark;
    // The mark and togglePin both use live_.pinned, so a click turns the shown state around.
    pin.checked = live_.pinned;
    menu.push_back(std::move(pin));

    // Only an installed application can be registered to open at login.
    if (platform_.bundle.isInstalledApplication()) {
        MenuItem login = actionItem("Open at Login", &StatusMenu::toggleLogin);
        login.toggle = MenuToggle::checkmark;
        // toggleLogin makes the same comparison: a marked item is unregistered by a click, and any
        // other status leads to registering.
        login.checked = platform_.loginItem.status() == LoginItemStatus::enabled;
        menu.push_back(std::move(login));
    }

    menu.push_back(MenuItem::separatorItem());
    menu.push_back(actionItem("About " + appName_, &StatusMenu::about));
    MenuItem quitItem = actionItem("Quit " + appName_, &StatusMenu::quit);
    // Built rather than assigned from a literal: GCC 12 warns falsely (-Wrestrict) on that.
    quitItem.keyEquivalent = std::string(1, 'q');
    menu.push_back(std::move(quitItem));
    return menu;
}

}  // namespace velmora
