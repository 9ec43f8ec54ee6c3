/*
 * Decides trust by connecting to the X server, querying XTEST and disconnecting within the one
 * call, so nothing is remembered between checks; the prompt only adds a line on standard error.
 */
#include "platform/linux/x11_trust.hpp"

#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/x11_error_guard.hpp"

namespace velmora::linux_platform {
namespace {

bool hasXTest(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) return false;
    bool present = false;
    {
        // Scoped so that the guard outlives XCloseDisplay, keeping protocol errors raised while
        // closing away from Xlib's exiting default handler.
        X11ErrorGuard guard(display, "trust check");
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // lost() is read after the query's round trip, so a connection that broke during it counts
        // as no XTEST.
        present = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0 &&
                  !guard.lost();
        XCloseDisplay(display);
    }
    return present;
}

}  // namespace

X11Trust::X11Trust(std::string displayName) : displayName_(std::move(displayName)) {}

bool X11Trust::isTrusted(bool prompt) {
    const bool trusted = hasXTest(displayName_);
    if (!trusted && prompt)
        std::fputs("velmora: cannot post mouse events: run it in an X11 session whose X server "
                   "has the XTEST extension (Wayland is not supported yet)\n",
                   stderr);
    return trusted;
}

}  // namespace velmora::linux_platform
