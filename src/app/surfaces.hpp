#pragma once

#include <string>

#include "app/program.hpp"
#include "menu/status_menu.hpp"
#include "notch/notch_controller.hpp"

namespace velmora {

// The platform services the two surfaces are built on.
struct SurfacesPlatform {
    NotchPlatform notch;
    // The status menu's; its trust, store and console are the program's own.
    StatusItem& statusItem;
    const BundleInfo& bundle;
    LoginItem& loginItem;
    UrlOpener& urlOpener;
    AboutWindow& aboutWindow;
    Termination& termination;
    // Where the user reads how to let the program post input events.
    std::string permissionsUrl;
};

// The notch panel and the status menu, built after the Program in this order on the
// main thread and kept for the life of the process. The live figures are handed to Live
// only while the panel's card shows them, unless the program says they are read anytime.
class Surfaces {
public:
    Surfaces(Program& program, ProgramPlatform programPlatform, SurfacesPlatform platform);

    NotchController& notch() { return notch_; }
    StatusMenu& statusMenu() { return statusMenu_; }

private:
    NotchController notch_;
    StatusMenu statusMenu_;
    // Tells the Receiver whether the card shows the live figures.
    Subscription figuresShown_;
};

}  // namespace velmora
