/*
 * Turns the chosen means into a pair of event sender and trust. X11 brings its open display along,
 * the portal opens a remote desktop session, and wlroots and KWin share one Wayland path.
 * Connections are given the receiver's queue, while the portal's token and cast streams are posted
 * to the main queue. A failure is printed and gives nullopt, so a SessionInput always starts with
 * both halves.
 */
#include "platform/linux/session/session_input.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/portal/portal_cursor.hpp"
#include "platform/linux/portal/portal_input_events.hpp"
#include "platform/linux/portal/portal_remote_desktop.hpp"
#include "platform/linux/portal/portal_trust.hpp"
#include "platform/linux/qt/qt_defaults_store.hpp"
#include "platform/linux/x11/x11_input_events.hpp"
#include "platform/linux/x11/x11_trust.hpp"
#include "platform/main_queue.hpp"
#include "platform/stderr_log.hpp"
#ifdef VELMORA_WAYLAND
#include "platform/linux/wayland/wayland_global_trust.hpp"
#include "platform/linux/wayland/wayland_globals.hpp"
#include "platform/linux/wayland/wayland_input_events.hpp"
#endif

namespace velmora::linux_platform {
namespace {

constexpr const char* kPortalTokenKey = "portalRestoreToken";

}  // namespace

SessionInput::SessionInput(std::unique_ptr<InputEvents> events, std::unique_ptr<Trust> trust)
    : events_(std::move(events)), trust_(std::move(trust)) {}

std::optional<SessionInput> SessionInput::open(ChosenInput chosen, const Services& services) {
    EventLoopQueue& receiver = services.receiver;
    switch (chosen.means()) {
        case InputMeans::x11: {
            // The plain pointer is taken before the unique_ptr moves away. The object keeps its
            // address, but it must still exist when the posted task runs.
            X11InputEvents* x11 = chosen.x11_.get();
            receiver.post([x11, &receiver] { x11->serveOn(receiver); });
            return SessionInput(std::move(chosen.x11_), std::make_unique<X11Trust>());
        }
        case InputMeans::portal: {
            // The callbacks below run after open() has returned, so they capture the services
            // themselves and not the struct that holds the references.
            MainQueue& mainQueue = services.main;
            QtDefaultsStore& defaults = services.defaults;
            // The token only ever goes to the portal and the settings file.
            PortalRemoteDesktop::Options options{
                defaults.textValue(kPortalTokenKey).value_or(""), [&mainQueue, &defaults](std::string token) {
                    // Posting keeps writes to the settings on the main queue, whichever thread the
                    // portal session calls back on.
                    mainQueue.post(
                        [&defaults, token = std::move(token)] { defaults.setPrivateText(kPortalTokenKey, token); });
                },
                {}};
            // This has to be filled in before open(), which takes the options over; without a
            // cursor the callback stays empty.
            if (PortalCursor* cursor = services.castCursor) {
                options.castOpened = [&mainQueue, cursor](int fd, std::vector<PortalStream> streams) {
                    mainQueue.post([cursor, fd, streams = std::move(streams)] { cursor->watch(fd, streams); });
                };
            }
            auto opened = PortalRemoteDesktop::open(receiver, std::move(options));
            if (!opened.session) {
                stderr_log::say(opened.error);
                return std::nullopt;
            }
            // The events object takes over the session. The cursor's callback below holds only a
            // plain pointer to it, so it must outlive the cursor's calls.
            auto portal = std::make_unique<PortalInputEvents>(std::move(opened.session));
            // Clicks that no fresh aim places land where the casts last showed the pointer.
            if (PortalCursor* cursor = services.castCursor)
                cursor->alsoTell([events = portal.get()](const StreamPoint& at) { events->seenAt(at); });
            // The trust is built from the session inside the events object, so it has to be made
            // before `portal` is moved into the result.
            auto trust = std::make_unique<PortalTrust>(portal->session());
            return SessionInput(std::move(portal), std::move(trust));
        }
        case InputMeans::wlroots:
        case InputMeans::kde:
            break;
    }
#ifdef VELMORA_WAYLAND
    // Only wlroots and kde get past the switch, so false means kde here and in both choices below.
    const bool wlroots = chosen.means() == InputMeans::wlroots;
    auto wayland = WaylandInputEvents::open(
        wlroots ? WaylandInputEvents::Device::wlrVirtualPointer : WaylandInputEvents::Device::kwinFakeInput, receiver);
    if (!wayland.events) {
        stderr_log::say(wayland.error);
        return std::nullopt;
    }
    // Each trust is tied to the global its means depends on. The advice differs because a KWin
    // user can grant access to this executable, while a missing wlroots global cannot be granted.
    auto trust =
        wlroots ? std::make_unique<WaylandGlobalTrust>(
                      wayland_globals::kWlrVirtualPointerManager,
                      TrustAdvice{std::string("The compositor no longer offers its virtual pointer (") +
                                      wayland_globals::kWlrVirtualPointerManager +
                                      "), so Velmora cannot move the pointer.",
                                  "Needs a Compositor with a Virtual Pointer to Move the Pointer\u2026"})
                : std::make_unique<WaylandGlobalTrust>(
                      wayland_globals::kKwinFakeInput,
                      TrustAdvice{kwinGrantAdvice(chosen.executable_) + ".",
                                  "Grant Velmora KWin's Fake Input to Move the Pointer\u2026"});
    return SessionInput(std::move(wayland.events), std::move(trust));
#else
    // choose() yields neither of these means in such a build: it refuses them when forced, and
    // auto sees no connected compositor.
    stderr_log::say(withoutWaylandBackends(chosen.means()));
    return std::nullopt;
#endif
}

}  // namespace velmora::linux_platform
