#pragma once

#include <chrono>
#include <string>

namespace velmora::linux_platform {

// Whether a desktop panel hosts status notifier items: the session bus's
// StatusNotifierWatcher says IsStatusNotifierHostRegistered. False when there is no bus
// or no watcher, or it does not answer within the timeout. On the bus at `address`, or
// the session bus when empty. Any thread; blocks for the call.
bool statusNotifierHostRegistered(const std::string& address, std::chrono::milliseconds timeout);

}  // namespace velmora::linux_platform
