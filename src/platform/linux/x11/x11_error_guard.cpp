/*
 * Routes Xlib's process-wide error callbacks to per-display records in a registry shared under one
 * mutex. A guard's constructor adds a record and installs the handlers; its destructor removes the
 * record but leaves the handlers installed, and errors on unregistered displays go to the handlers
 * saved earlier. An I/O error sets the record's lost flag, which closeDisplay() reads through the
 * guard to choose between XCloseDisplay and closing only the socket.
 */
#include "platform/linux/x11/x11_error_guard.hpp"
#include "platform/stderr_log.hpp"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include <X11/Xlib.h>

namespace velmora::linux_platform {
namespace {

struct Guarded {
    Display* display;
    std::string owner;
    std::string server;
    bool lost = false;
    // Indexed by the protocol's 8-bit error code alone: the same error from a different request on
    // this display is not printed again.
    std::bitset<256> reportedErrors;
};

// Xlib's handlers are process-wide, so the guarded displays live in one registry.
std::mutex registryMutex;
std::vector<Guarded> registry;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;

// Call with registryMutex held, and drop the result before unlocking: adding or erasing a record
// may move the others in the vector.
Guarded* find(Display* display) {
    auto it = std::find_if(registry.begin(), registry.end(),
                           [display](const Guarded& g) { return g.display == display; });
    return it == registry.end() ? nullptr : &*it;
}

int onError(Display* display, XErrorEvent* event) {
    XErrorHandler chain = nullptr;
    {
        std::lock_guard lock(registryMutex);
        if (Guarded* g = find(display)) {
            if (!g->reportedErrors.test(event->error_code)) {
                g->reportedErrors.set(event->error_code);
                char text[128] = {};
                XGetErrorText(display, event->error_code, text, sizeof text);
                stderr_log::say(g->owner + ": X error " + text + " (request " +
                                std::to_string(int{event->request_code}) + "." +
                                std::to_string(int{event->minor_code}) + ")");
            }
            return 0;
        }
        // Copied under the lock but called after it, because the mutex is not recursive: a chained
        // handler that creates or queries a guard would otherwise deadlock.
        chain = previousErrorHandler;
    }
    return chain ? chain(display, event) : 0;
}

int onIOError(Display* display) {
    XIOErrorHandler chain = nullptr;
    {
        std::lock_guard lock(registryMutex);
        if (Guarded* g = find(display)) {
            if (!g->lost) {
                g->lost = true;
                // The flag above silences repeats on this display; this claim silences other
                // displays of the same server, which are still marked lost.
                if (claimServerLossReport(g->server))
                    stderr_log::say(g->owner + ": lost the connection to the X server " + g->server);
            }
            return 0;
        }
        chain = previousIOErrorHandler;
    }
    return chain ? chain(display) : 0;
}

// Runs after whichever IO error handler is installed (ours, or one installed later by
// another library); returning instead of exiting leaves the display dead but the
// process alive.
void stayAlive(Display* display, void*) {
    std::lock_guard lock(registryMutex);
    if (Guarded* g = find(display)) g->lost = true;
}

}  // namespace

void closeDisplay(Display* display, const X11ErrorGuard& guard) {
    if (!guard.lost()) {
        XCloseDisplay(display);
        return;
    }
    // Never freed, so never reported as a leak either.
    static auto* const abandoned = new std::vector<Display*>;
    close(ConnectionNumber(display));  // a field read, not a call into Xlib
    std::lock_guard lock(registryMutex);
    abandoned->push_back(display);
}

bool claimServerLossReport(const std::string& server) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    return told.insert(server).second;
}

X11ErrorGuard::X11ErrorGuard(Display* display, std::string owner) : display_(display) {
    std::lock_guard lock(registryMutex);
    registry.push_back({display, std::move(owner), DisplayString(display), false, {}});
    // Installed again for each guard, in case a toolkit replaced ours meanwhile.
    if (XErrorHandler previous = XSetErrorHandler(onError); previous != onError)
        previousErrorHandler = previous;
    // A second guard gets our own handler back here. Saving that would make the handler chain to
    // itself without end for an unguarded display.
    if (XIOErrorHandler previous = XSetIOErrorHandler(onIOError); previous != onIOError)
        previousIOErrorHandler = previous;
    // Set for this display alone, unlike the two process-wide handlers above.
    XSetIOErrorExitHandler(display, stayAlive, nullptr);
}

X11ErrorGuard::~X11ErrorGuard() {
    std::lock_guard lock(registryMutex);
    std::erase_if(registry, [this](const Guarded& g) { return g.display == display_; });
}

bool X11ErrorGuard::lost() const {
    std::lock_guard lock(registryMutex);
    const Guarded* g = find(display_);
    return g != nullptr && g->lost;
}

}  // namespace velmora::linux_platform
