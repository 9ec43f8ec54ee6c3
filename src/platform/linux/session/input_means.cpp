/*
 * Decides how pointer events are sent from a SessionOffer and an optional forced means, by rules
 * alone and without querying the session. A forced means is either accepted or refused, with no
 * fallback to another; under auto the first match in a fixed order wins. The answer carries the
 * lines to print, ending with the means chosen or the reason there is none. One table of names
 * serves both reading and printing.
 */
#include "platform/linux/session/input_means.hpp"

#include <array>
#include <utility>

#include "platform/linux/wayland/wayland_globals.hpp"

namespace velmora::linux_platform {

namespace {

constexpr std::array kNames{std::pair{InputMeans::x11, "x11"}, std::pair{InputMeans::wlroots, "wlroots"},
                            std::pair{InputMeans::kde, "kde"}, std::pair{InputMeans::portal, "portal"}};

// The portal's line stands after the switch, so that the function returns a text on every path.
std::string chosenLine(InputMeans means) {
    switch (means) {
        case InputMeans::x11:
            return "pointer events go through XTEST (X11 session)";
        case InputMeans::wlroots:
            return "pointer events go through a wlroots virtual pointer (Wayland)";
        case InputMeans::kde:
            return "pointer events go through KWin's fake input (Wayland)";
        case InputMeans::portal:
            break;
    }
    return "pointer events go through the desktop portal's RemoteDesktop (Wayland)";
}

InputChoice chosen(InputMeans means, std::vector<std::string> advice = {}) {
    advice.push_back(chosenLine(means));
    return {means, std::move(advice)};
}

InputChoice refused(InputMeans means, const std::string& why) {
    return {std::nullopt, {"input=" + std::string(inputMeansName(means)) + ": " + why}};
}

// Why a forced Wayland means cannot be had without a compositor; empty when there is one.
std::string withoutCompositor(const SessionOffer& offer) {
    if (!offer.waylandDisplay) return "this session has no Wayland compositor (WAYLAND_DISPLAY is not set)";
    if (!offer.waylandConnected) return "no Wayland compositor answers at WAYLAND_DISPLAY";
    return {};
}

InputChoice forcedChoice(const SessionOffer& offer, InputMeans means, const std::string& executable) {
    // X11 is settled before the compositor checks because it needs only DISPLAY; it can therefore
    // be forced in a Wayland session that has Xwayland.
    if (means == InputMeans::x11)
        return offer.x11Display ? chosen(means) : refused(means, "this session has no X display (DISPLAY is not set)");
    if (const std::string why = withoutCompositor(offer); !why.empty()) return refused(means, why);
    switch (means) {
        case InputMeans::wlroots:
            return offer.wlrVirtualPointer
                       ? chosen(means)
                       : refused(means, std::string("the compositor does not offer ") +
                                                    wayland_globals::kWlrVirtualPointerManager);
        case InputMeans::kde:
            // A KWin that hides its fake input can be made to grant it, so the refusal explains
            // how; on another compositor that advice would be useless.
            if (offer.kwinFakeInput) return chosen(means);
            return refused(means, offer.kwin ? kwinGrantAdvice(executable)
                                             : std::string("the compositor does not offer ") + wayland_globals::kKwinFakeInput +
                                                   " (it is not KWin)");
        case InputMeans::x11:
        // The offer has no field for the portal, so a compositor that answers is all that is
        // checked here; a portal that fails shows itself when SessionInput opens it.
        case InputMeans::portal:
            break;
    }
    return chosen(InputMeans::portal);
}

}  // namespace

// The match is exact and case counts: "kde" is read, "KDE" is not.
bool readInputRequest(std::string_view text, std::optional<InputMeans>& forced) {
    if (text == "auto") {
        forced.reset();
        return true;
    }
    for (const auto& [means, name] : kNames) {
        if (text == name) {
            forced = means;
            return true;
        }
    }
    return false;
}

std::string_view inputMeansName(InputMeans means) {
    for (const auto& [m, name] : kNames)
        if (m == means) return name;
    return {};
}

bool needsWaylandBackends(InputMeans means) { return means == InputMeans::wlroots || means == InputMeans::kde; }

std::string withoutWaylandBackends(InputMeans means) {
    // A refusal holds exactly one line, so front() has an element to return.
    return refused(means, "this build of Velmora has no Wayland support").lines.front();
}

std::string kwinGrantAdvice(const std::string& executable) {
    return "KWin lets only programs it knows post pointer events: install Velmora, or put a desktop "
           "entry with Exec=" + executable +
           " and X-KDE-Wayland-Interfaces=" + wayland_globals::kKwinFakeInput + " in ~/.local/share/applications, "
           "then start Velmora again";
}

InputChoice chooseInputMeans(const SessionOffer& offer, std::optional<InputMeans> forced,
                             const std::string& executable) {
    if (forced) return forcedChoice(offer, *forced, executable);
    // DISPLAY alone does not prove an X11 session, since Xwayland sets it under Wayland too; it
    // counts only without WAYLAND_DISPLAY, while XDG_SESSION_TYPE=x11 decides regardless of both.
    if (offer.x11SessionType || (offer.x11Display && !offer.waylandDisplay)) return chosen(InputMeans::x11);
    if (!offer.waylandDisplay) return {std::nullopt, {"no display: neither WAYLAND_DISPLAY nor DISPLAY is set"}};
    // A WAYLAND_DISPLAY that nobody answers falls back to X11 if it can. A build without the
    // Wayland backends also comes this way, as its offer is never connected.
    if (!offer.waylandConnected) {
        if (offer.x11Display) return chosen(InputMeans::x11);
        return {std::nullopt, {"no Wayland compositor answers at WAYLAND_DISPLAY, and DISPLAY is not set"}};
    }
    if (offer.wlrVirtualPointer) return chosen(InputMeans::wlroots);
    if (offer.kwinFakeInput) return chosen(InputMeans::kde);
    // Plain KWin without the grant still works through the portal, and the advice is printed
    // before the line naming the choice.
    if (offer.kwin) return chosen(InputMeans::portal, {kwinGrantAdvice(executable)});
    return chosen(InputMeans::portal);
}

}  // namespace velmora::linux_platform
