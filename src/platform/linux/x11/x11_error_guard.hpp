#pragma once

#include <string>

// Xlib's own name for Display; its header stays out of ours (its macros clash with Qt).
struct _XDisplay;

namespace velmora::linux_platform {

// Keeps Xlib from ending the process over one of our own connections. Xlib's
// default handlers exit on any protocol error and on a broken connection; while a
// guard lives, errors on its display are reported to standard error once per cause
// and a broken connection is reported once and marks the guard lost (Xlib then
// turns every call on that display into a no-op). Other displays keep whatever
// handlers were installed before. Any thread; create it right after XOpenDisplay
// and destroy it after closeDisplay.
class X11ErrorGuard {
public:
    X11ErrorGuard(_XDisplay* display, std::string owner);
    ~X11ErrorGuard();
    X11ErrorGuard(const X11ErrorGuard&) = delete;
    X11ErrorGuard& operator=(const X11ErrorGuard&) = delete;

    bool lost() const;

private:
    _XDisplay* display_;
};

// Closes `display` unless its connection is lost. Xlib leaves a lost display locked for
// the thread that found the loss, expecting the process to exit next, so a call from any
// other thread (XCloseDisplay's own XFreeGC first) would wait for ever. A lost display's
// socket is closed instead, and its memory kept, reachable, until the exit.
void closeDisplay(_XDisplay* display, const X11ErrorGuard& guard);

// Whether the loss of `server` (as DisplayString names it) is yet to be told; marks it
// told. One line per server for the whole process, whichever connection finds it first.
bool claimServerLossReport(const std::string& server);

}  // namespace velmora::linux_platform
