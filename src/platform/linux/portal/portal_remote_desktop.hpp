#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/portal/portal_streams.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

// A remote desktop session of the desktop portal (org.freedesktop.portal.RemoteDesktop)
// on the session bus: a pointer device and a ScreenCast of every monitor (cursor as
// metadata), granted by the user in the desktop's dialog. The grant is asked for with
// persistence where the portal offers it, and the restore token it returns is handed to
// `keepToken` so that the next start can skip the dialog; a portal that refuses
// persistence is asked again without it. Each Response counts only from the portal's own
// unique name.
//
// The main display is the shared monitor that the desktop calls primary, as GNOME's
// mutter tells it (org.gnome.Mutter.DisplayConfig), chosen again when its monitors change;
// without mutter, the shared monitor at the layout's origin. A main display picked by
// another rule is said on standard error, once.
//
// Pointer events go out one at a time, each after the portal answered the one before,
// never blocking the queue; they are dropped while nothing is granted. The portal's
// answers and the refusals are said on standard error, once each.
//
// Created on the main thread; from then on it runs on the Receiver's queue, except
// granted() and askAgain(), which any thread may call.
class PortalRemoteDesktop {
public:
    struct Options {
        std::string restoreToken;                         // empty: none kept
        std::function<void(std::string)> keepToken;       // called on the queue; never logged
        // When set, each grant's screen casts are opened for their cursor: called on the
        // queue with the PipeWire connection (the callee owns the descriptor) and the
        // streams it serves.
        std::function<void(int fd, std::vector<PortalStream> streams)> castOpened;
    };
    struct OpenResult {
        std::unique_ptr<PortalRemoteDesktop> session;  // absent when there is no portal
        std::string error;                             // why, in one line
    };
    // Finds the portal on the session bus (named by DBUS_SESSION_BUS_ADDRESS) and starts
    // asking for the grant on `loop`.
    static OpenResult open(EventLoopQueue& loop, Options options);
    ~PortalRemoteDesktop();

    bool granted() const;
    // Asks the user again unless the grant is held or being asked for.
    void askAgain();

    // The displays of the streams granted; empty until then.
    const PortalDisplays& displays() const;
    void moveTo(const StreamPoint& at);
    // Linux input codes: BTN_LEFT, BTN_RIGHT.
    void button(std::int32_t code, bool pressed);
    // Whole wheel steps, positive up.
    void wheel(std::int32_t stepsUp);

private:
    struct Impl;

    explicit PortalRemoteDesktop(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::linux_platform
