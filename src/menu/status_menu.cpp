/*
 * Keeps the status item's icon in step with the phase. Construction loads the settings, makes the
 * object the item's menu delegate and subscribes, and each phase delivered after that goes through
 * applyIcon.
 */
#include "menu/status_menu.hpp"

#include "menu/app_name.hpp"
#include "menu/menu_lines.hpp"

namespace velmora {

// The platform argument is moved from before appName_ and settings_ are built, so both read
// platform_, which must stay declared ahead of them.
StatusMenu::StatusMenu(Live& live, Receiver& receiver, std::span<const std::string> arguments,
                       StatusMenuPlatform platform)
    : live_(live),
      receiver_(receiver),
      platform_(std::move(platform)),
      appName_(velmora::appName(platform_.bundle)),
      settings_(PointerSettings::load(arguments, platform_.defaults)) {
    platform_.item.setMenuDelegate(this);
    // The stream may deliver a phase before Live has stored it, so the icon is drawn
    // from the delivered value alone.
    watching_ = live_.phase.subscribe([this](const Phase& phase) { applyIcon(phase); });
}

// The item is only referenced here and can outlast the menu, so the delegate pointer is withdrawn.
StatusMenu::~StatusMenu() { platform_.item.setMenuDelegate(nullptr); }

void StatusMenu::applyIcon(Phase phase) {
    const char* symbol = phase == Phase::live ? kLiveSymbol : kRestingSymbol;
    std::optional<SymbolImage> image = platform_.item.symbolImage(symbol, appName_);
    if (image) image->isTemplate = true;
    StatusButton* button = platform_.item.button();
    if (!button) return;
    button->setImage(std::move(image));
    button->setAppearsDisabled(phase == Phase::waiting || phase == Phase::idle);
}

std::string StatusMenu::statusLine(Phase phase) const { return velmora::statusLine(phase, appName_); }

}  // namespace velmora
