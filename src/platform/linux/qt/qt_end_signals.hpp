#pragma once

#include <memory>

class QSocketNotifier;

namespace velmora::linux_platform {

// Turns SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a login session) into the
// same orderly end as the menu's Quit: Qt's main loop returns 0 and main lets go of
// whatever the program holds on the window system. Without it the signal ends the
// process at once, with a dragged button still down on the X server. The handler only
// starts the end's watchdog (end_watchdog.hpp) and writes a byte to a pipe that Qt's loop
// watches. One per process, main thread, after EndWatchdog::install; the default
// dispositions come back when it goes, so a signal during shutdown ends it.
class QtEndSignals {
public:
    QtEndSignals();
    ~QtEndSignals();
    QtEndSignals(const QtEndSignals&) = delete;
    QtEndSignals& operator=(const QtEndSignals&) = delete;

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora::linux_platform
