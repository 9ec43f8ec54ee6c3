#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::linux_platform {

// How synthetic pointer events reach the session.
enum class InputMeans { x11, wlroots, kde, portal };

// What the session offers at start-up, from its environment and, on Wayland, from the
// globals the compositor shows this program.
struct SessionOffer {
    bool x11Display = false;      // DISPLAY is set
    bool waylandDisplay = false;  // WAYLAND_DISPLAY is set
    bool x11SessionType = false;  // XDG_SESSION_TYPE=x11
    // A compositor answered on WAYLAND_DISPLAY, with these globals.
    bool waylandConnected = false;
    bool wlrVirtualPointer = false;  // zwlr_virtual_pointer_manager_v1
    bool kwinFakeInput = false;      // org_kde_kwin_fake_input
    bool kwin = false;               // KWin, by its own globals, whether or not it grants fake input
    friend bool operator==(const SessionOffer&, const SessionOffer&) = default;
};

// Reads the `input` setting's word into `forced`: a means, or nothing for auto. False,
// leaving `forced` alone, when the text names none of auto, x11, wlroots, kde and portal.
bool readInputRequest(std::string_view text, std::optional<InputMeans>& forced);
std::string_view inputMeansName(InputMeans means);

struct InputChoice {
    // Absent: the program cannot go on (exit status 1).
    std::optional<InputMeans> means;
    // For standard error (each said after "velmora: "), in order: the choice or why there
    // is none, after any advice.
    std::vector<std::string> lines;
    friend bool operator==(const InputChoice&, const InputChoice&) = default;
};

// Auto takes, in order: an X11 session (DISPLAY without WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=x11) XTEST; a Wayland compositor with a wlroots virtual pointer; one
// with KWin's fake input; otherwise the desktop portal. A forced means the session does
// not offer is refused. `executable` is this program's path, for KWin's grant.
InputChoice chooseInputMeans(const SessionOffer& offer, std::optional<InputMeans> forced,
                             const std::string& executable);

// Whether `means` goes through the Wayland backends, which a build may leave out, and
// why such a build refuses it, in one line.
bool needsWaylandBackends(InputMeans means);
std::string withoutWaylandBackends(InputMeans means);

// How to make KWin offer its fake input to `executable`, in one line.
std::string kwinGrantAdvice(const std::string& executable);

}  // namespace velmora::linux_platform
