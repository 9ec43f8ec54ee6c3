#pragma once

// The desktop a benchmark runs the real program in: x11 (Xvfb alone), or sway, kwin or gnome,
// each started here with Xvfb standing in for its Xwayland, as in the end-to-end tests.

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "e2e/velmora_session.hpp"
#include "support/headless_gnome.hpp"
#include "support/headless_kwin.hpp"
#include "support/headless_sway.hpp"

namespace velmora::test {

inline bool isDesktopName(const std::string& name) {
    return name == "x11" || name == "sway" || name == "kwin" || name == "gnome";
}

// The compositor of `name` (nothing for x11): sway with the X tests' two outputs, KWin
// with its two, fake input granted to the program under test.
inline std::unique_ptr<WaylandCompositor> startCompositor(const std::string& name) {
    if (name == "sway") return std::make_unique<HeadlessSway>(std::vector<OutputLayout>{{0, 0, 1440, 900}, {1440, 0, 1280, 1024}});
    if (name == "kwin") return std::make_unique<HeadlessKwin>(VELMORA_BINARY);
    if (name == "gnome") return std::make_unique<HeadlessGnome>();
    if (name == "x11") return nullptr;
    throw std::invalid_argument("no desktop named " + name);
}

// Grants the program what the desktop asks the user for (GNOME's portal dialog): whether
// nothing was asked or the dialog was answered.
inline bool grantWhereAsked(WaylandCompositor* compositor) {
    auto* gnome = dynamic_cast<HeadlessGnome*>(compositor);
    return gnome == nullptr || gnome->allowPortalDialog(10);
}

// VELMORA_PROGRAM names another build of the program to measure, for before and after.
inline SessionOptions optionsFor(const WaylandCompositor* compositor) {
    SessionOptions options;
    if (compositor) options.environment = {{"WAYLAND_DISPLAY", compositor->socket()}};
    if (const char* program = std::getenv("VELMORA_PROGRAM"); program && *program) options.program = program;
    return options;
}

}  // namespace velmora::test
