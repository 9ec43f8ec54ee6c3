#pragma once

#include <span>
#include <string>

#include "link/pairing_prompt.hpp"
#include "link/receiver.hpp"
#include "platform/about_window.hpp"
#include "platform/bundle_info.hpp"
#include "platform/console.hpp"
#include "platform/defaults_store.hpp"
#include "platform/login_item.hpp"
#include "platform/menu.hpp"
#include "platform/status_item.hpp"
#include "platform/termination.hpp"
#include "platform/trust.hpp"
#include "platform/url_opener.hpp"
#include "pointer/pointer_settings.hpp"
#include "state/live.hpp"
#include "state/phase.hpp"
#include "state/signal.hpp"

namespace velmora {

// The platform services the status menu runs on.
struct StatusMenuPlatform {
    StatusItem& item;
    const BundleInfo& bundle;
    LoginItem& loginItem;
    Trust& trust;
    UrlOpener& urlOpener;
    AboutWindow& aboutWindow;
    Termination& termination;
    DefaultsStore& defaults;
    Console& console;
    // Where the user learns how to let the program post input events.
    std::string accessibilityUrl;
    // Takes the answer to a pairing question; none where the program asks none.
    PairingPrompt* pairing = nullptr;
};

// The program's icon among the status items and the menu that drops down from it:
// the icon follows Live's phase; the menu is rebuilt from scratch at every opening.
// Main thread only.
class StatusMenu final : public MenuDelegate {
public:
    static constexpr double kPresetTolerance = 0.001;
    static constexpr const char* kLiveSymbol = "cursorarrow.rays";
    static constexpr const char* kRestingSymbol = "cursorarrow";
    static constexpr const char* kPairTitle = velmora::kPairTitle;
    static constexpr const char* kDontPairTitle = velmora::kDontPairTitle;
    static constexpr const char* kCredits = "Velmora turns your watch into an air mouse.";

    // Loads its own copy of the settings from the arguments (without the program path)
    // and the defaults store.
    StatusMenu(Live& live, Receiver& receiver, std::span<const std::string> arguments,
               StatusMenuPlatform platform);
    ~StatusMenu() override;
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    Menu menuNeedsUpdate() override;
    void applyIcon(Phase phase);
    std::string statusLine(Phase phase) const;

    // The menu's copy, against which the presets are checked.
    const PointerSettings& settings() const { return settings_; }

    // The menu's actions; the pick actions read the value the item stands for.
    void pickSpeed(const MenuItem& sender);
    void pickSteadiness(const MenuItem& sender);
    void togglePin();
    void toggleLogin();
    void openAccessibility();
    void pair();
    void dontPair();
    void about();
    void quit();

private:
    Menu presetMenu(std::span<const Preset> presets, double current,
                    void (StatusMenu::*pick)(const MenuItem&));
    MenuItem actionItem(std::string title, void (StatusMenu::*action)());
    // The pairing question with its answers, or why the last pairing came to nothing.
    void addPairingRows(Menu& menu);
    // Stores the menu's copy and hands it to the Receiver.
    void saveAndApply();

    Live& live_;
    Receiver& receiver_;
    StatusMenuPlatform platform_;
    std::string appName_;
    PointerSettings settings_;
    Subscription watching_;
};

}  // namespace velmora
