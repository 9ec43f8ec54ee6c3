#pragma once

#include <string>

namespace velmora::linux_platform {

struct RealtimeOutcome {
    bool granted = false;
    int priority = 0;    // the round-robin priority granted
    std::string reason;  // why not, when not granted
};

// Asks RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), the desktop's way
// for an unprivileged program to get real-time scheduling, to run the calling thread
// round-robin at `wanted`, lowered to the most it hands out. RealtimeKit insists on
// RLIMIT_RTTIME, so the process's limit is set to its maximum first: a real-time thread
// that runs that long without blocking is stopped by the kernel. Waits at most
// `timeout` seconds for each answer. Any thread; it changes only the calling one.
RealtimeOutcome makeThreadRealtime(int wanted, double timeout);

// Call on the receiver queue once: a real-time priority for the thread that runs the
// 240 Hz frame timer, or, where the system does not grant one, the normal priority and
// one line on standard error.
void raiseReceiverThreadPriority();

}  // namespace velmora::linux_platform
