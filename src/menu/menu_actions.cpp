#include "menu/status_menu.hpp"

namespace velmora {

void StatusMenu::pickSpeed(const MenuItem& sender) {
    if (!sender.representedValue) return;
    settings_.speed = *sender.representedValue;
    saveAndApply();
}

void StatusMenu::pickSteadiness(const MenuItem& sender) {
    if (!sender.representedValue) return;
    settings_.steady = *sender.representedValue;
    saveAndApply();
}

void StatusMenu::saveAndApply() {
    // All three values, so those that came from the command line are kept from now on.
    settings_.save(platform_.defaults);
    receiver_.apply(settings_);
}

void StatusMenu::togglePin() {
    live_.pinned = !live_.pinned;
    platform_.defaults.setBool(Live::kPinnedKey, live_.pinned);
}

void StatusMenu::toggleLogin() {
    LoginItem& login = platform_.loginItem;
    const auto error = login.status() == LoginItemStatus::enabled ? login.unregisterItem()
                                                                  : login.registerItem();
    if (error) platform_.console.write("Open at Login: " + *error + "\n");
}

void StatusMenu::openAccessibility() {
    // The answer does not matter: the page explains how to grant it either way.
    platform_.trust.isTrusted(true);
    platform_.urlOpener.openUrl(platform_.accessibilityUrl);
}

void StatusMenu::pair() {
    if (platform_.pairing) platform_.pairing->answer(true);
}

void StatusMenu::dontPair() {
    if (platform_.pairing) platform_.pairing->answer(false);
}

void StatusMenu::about() { platform_.aboutWindow.show(kCredits); }

void StatusMenu::quit() { platform_.termination.terminate(); }

}  // namespace velmora
