// The start-up choice of how pointer events reach the session, from its environment and
// the globals its compositor offers, with the line it says and whether it goes on.
#include <gtest/gtest.h>

#include "platform/linux/session/input_means.hpp"

namespace velmora::linux_platform {
namespace {

// Every choice is given this path, though among the expected lines only the KWin advice quotes it.
constexpr char kExecutable[] = "/opt/velmora/bin/velmora";

struct Session {
    const char* name;
    SessionOffer offer;
};

// The sessions a user may start the program in.
const SessionOffer kX11{.x11Display = true};
// Holds all that kSway holds plus the X11 session type, so that one field alone must turn the
// choice from wlroots to XTEST.
const SessionOffer kX11TypedWithWayland{.x11Display = true, .waylandDisplay = true, .x11SessionType = true,
                                        .waylandConnected = true, .wlrVirtualPointer = true};
const SessionOffer kSway{.x11Display = true, .waylandDisplay = true, .waylandConnected = true,
                         .wlrVirtualPointer = true};
const SessionOffer kSwayWithoutXwayland{.waylandDisplay = true, .waylandConnected = true,
                                        .wlrVirtualPointer = true};
const SessionOffer kKwinGranted{.x11Display = true, .waylandDisplay = true, .waylandConnected = true,
                                .kwinFakeInput = true, .kwin = true};
// Differs from kKwinGranted by kwinFakeInput alone: the compositor is known to be KWin but does
// not offer the global, so the user can be told how to get it.
const SessionOffer kKwinNotGranted{.x11Display = true, .waylandDisplay = true, .waylandConnected = true,
                                   .kwin = true};
const SessionOffer kGnome{.x11Display = true, .waylandDisplay = true, .waylandConnected = true};
// The variable is set but no connection was made, which is not the same as no variable: the two
// are refused in different words below.
const SessionOffer kWaylandGone{.x11Display = true, .waylandDisplay = true};
const SessionOffer kWaylandGoneNoX{.waylandDisplay = true};
const SessionOffer kNoDisplay{};

// These lines are spelled out here rather than taken from the code under test, so a change of
// wording fails the table.
const std::string kXtest = "pointer events go through XTEST (X11 session)";
const std::string kWlr = "pointer events go through a wlroots virtual pointer (Wayland)";
const std::string kKde = "pointer events go through KWin's fake input (Wayland)";
const std::string kPortal = "pointer events go through the desktop portal's RemoteDesktop (Wayland)";
// Taken from the function itself, so the table checks only where the advice appears; its wording
// has a test of its own below.
const std::string kGrant = kwinGrantAdvice(kExecutable);

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* what;
    SessionOffer offer;
    // Empty leaves the choice to the program; a value stands for a means asked for by name.
    std::optional<InputMeans> forced;
    // An empty means is a refusal, and the line with it says why.
    InputChoice expected;
};

class ChoiceOfMeans : public ::testing::TestWithParam<Case> {};

TEST_P(ChoiceOfMeans, TakesTheFirstTheSessionOffersOrSaysWhyNot) {
    const Case& c = GetParam();
    EXPECT_EQ(chooseInputMeans(c.offer, c.forced, kExecutable), c.expected);
}

using M = InputMeans;
// The first rows leave the choice open, and there a means that is not to be had gives way to
// another: without the grant, KWin's session gets the advice first and then the portal. The rows
// named Forced do not give way: ForcedWlrootsOnX11 is refused although XTEST would work there. An
// unset WAYLAND_DISPLAY, a compositor that does not answer and a global that is not offered each
// have their own line.
INSTANTIATE_TEST_SUITE_P(
    Sessions, ChoiceOfMeans,
    ::testing::Values(
        Case{"X11", kX11, {}, {M::x11, {kXtest}}},
        Case{"SessionTypeX11WinsOverACompositor", kX11TypedWithWayland, {}, {M::x11, {kXtest}}},
        Case{"Sway", kSway, {}, {M::wlroots, {kWlr}}},
        Case{"SwayWithoutXwayland", kSwayWithoutXwayland, {}, {M::wlroots, {kWlr}}},
        Case{"KwinGranted", kKwinGranted, {}, {M::kde, {kKde}}},
        Case{"KwinNotGrantedSaysHowThenTakesThePortal", kKwinNotGranted, {},
             {M::portal, {kGrant, kPortal}}},
        Case{"Gnome", kGnome, {}, {M::portal, {kPortal}}},
        Case{"CompositorNotAnsweringFallsBackToX", kWaylandGone, {}, {M::x11, {kXtest}}},
        Case{"CompositorNotAnsweringWithoutX", kWaylandGoneNoX, {},
             {{}, {"no Wayland compositor answers at WAYLAND_DISPLAY, and DISPLAY is not set"}}},
        Case{"NoDisplayAtAll", kNoDisplay, {},
             {{}, {"no display: neither WAYLAND_DISPLAY nor DISPLAY is set"}}},

        Case{"ForcedX11OnSwayUsesXwayland", kSway, M::x11, {M::x11, {kXtest}}},
        Case{"ForcedX11WithoutX", kSwayWithoutXwayland, M::x11,
             {{}, {"input=x11: this session has no X display (DISPLAY is not set)"}}},
        Case{"ForcedWlrootsOnX11", kX11, M::wlroots,
             {{}, {"input=wlroots: this session has no Wayland compositor (WAYLAND_DISPLAY is not set)"}}},
        Case{"ForcedWlrootsOnKwin", kKwinGranted, M::wlroots,
             {{}, {"input=wlroots: the compositor does not offer zwlr_virtual_pointer_manager_v1"}}},
        Case{"ForcedWlrootsWithCompositorGone", kWaylandGone, M::wlroots,
             {{}, {"input=wlroots: no Wayland compositor answers at WAYLAND_DISPLAY"}}},
        Case{"ForcedKdeGranted", kKwinGranted, M::kde, {M::kde, {kKde}}},
        Case{"ForcedKdeNotGrantedSaysHow", kKwinNotGranted, M::kde, {{}, {"input=kde: " + kGrant}}},
        Case{"ForcedKdeOnSway", kSway, M::kde,
             {{}, {"input=kde: the compositor does not offer org_kde_kwin_fake_input (it is not KWin)"}}},
        Case{"ForcedPortalOnSway", kSway, M::portal, {M::portal, {kPortal}}},
        Case{"ForcedPortalOnX11", kX11, M::portal,
             {{}, {"input=portal: this session has no Wayland compositor (WAYLAND_DISPLAY is not set)"}}}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.what); });

TEST(InputRequest, NamesEachMeansAutoAndNothingElse) {
    // Starts with a value, so that "auto" is seen to clear it and not just to leave it empty.
    std::optional<InputMeans> forced = M::kde;
    EXPECT_TRUE(readInputRequest("auto", forced));
    EXPECT_EQ(forced, std::nullopt);
    // Goes there and back through inputMeansName, so the names printed and the names read cannot
    // drift apart.
    for (const M means : {M::x11, M::wlroots, M::kde, M::portal}) {
        EXPECT_TRUE(readInputRequest(inputMeansName(means), forced)) << inputMeansName(means);
        EXPECT_EQ(forced, means);
    }
    // The match is exact: a capital letter, a trailing space or an empty word is refused.
    for (const char* wrong : {"", "X11", "wayland", "kde ", "gnome"}) {
        EXPECT_FALSE(readInputRequest(wrong, forced)) << '"' << wrong << '"';
        // Portal was the last name read in the loop above, so it must still be there after a
        // refused word. Reordering that list changes the value to expect here.
        EXPECT_EQ(forced, M::portal) << "left alone";
    }
}

// A build without the Wayland backends cannot serve the compositors' own means, and says
// so instead of what the session offers.
TEST(WithoutWaylandBackends, RefusesTheCompositorsMeansByName) {
    // The portal is false here although it serves Wayland sessions; only wlroots and KWin's fake
    // input need the backends.
    const struct {
        M means;
        bool needsWayland;
    } rows[] = {{M::x11, false}, {M::wlroots, true}, {M::kde, true}, {M::portal, false}};
    for (const auto& row : rows) EXPECT_EQ(needsWaylandBackends(row.means), row.needsWayland) << inputMeansName(row.means);
    EXPECT_EQ(withoutWaylandBackends(M::wlroots), "input=wlroots: this build of Velmora has no Wayland support");
    EXPECT_EQ(withoutWaylandBackends(M::kde), "input=kde: this build of Velmora has no Wayland support");
}

TEST(KwinGrantAdvice, NamesTheExecutableAndTheDesktopEntryKey) {
    const std::string advice = kwinGrantAdvice(kExecutable);
    // The space after the path shows that the path ends there and that more follows it on the Exec
    // line.
    EXPECT_NE(advice.find("Exec=/opt/velmora/bin/velmora "), std::string::npos) << advice;
    EXPECT_NE(advice.find("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"), std::string::npos) << advice;
    // The advice serves as one line of a choice, also behind "input=kde: ", so it must not hold a
    // line break.
    EXPECT_EQ(advice.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace velmora::linux_platform
