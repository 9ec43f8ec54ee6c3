#pragma once

#include <optional>

namespace velmora::linux_platform {

// How long an end may take, whatever a library does meanwhile. Once an end is asked for
// (a signal, a lost display, Quit), the process is gone kCutAfter later: one line on
// standard error says the end was cut short, and the status is the end's. An orderly end
// is over long before and never hears of it. The cut is a POSIX timer whose signal
// handler only writes and exits, so no lock held by a stuck thread can delay it; it stays
// set through exit(), whose handlers may hang as well.
class EndWatchdog {
public:
    // The rest of the two seconds a logout may wait is for the kernel and a busy machine.
    static constexpr double kCutAfter = 1.5;  // s

    // Once per process, on the main thread, before anything can ask for an end. A write
    // to a connection whose peer is gone then fails with EPIPE instead of ending the process.
    static void install();
    // Starts the count. The first ask's status is the end's; later asks change nothing.
    // Any thread, and async-signal-safe.
    static void ask(int status) noexcept;
    // The status of the end asked for; 0 while none is.
    static int status() noexcept;
    // Seconds until the cut, never below 0; nothing while no end is asked for.
    static std::optional<double> secondsLeft() noexcept;
    // Cuts the end short now, saying why (one line), with the end's status.
    [[noreturn]] static void cutNow(const char* why) noexcept;
};

}  // namespace velmora::linux_platform
