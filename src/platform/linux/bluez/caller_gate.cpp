/*
 * Compares a caller's bus name with the current owner of org.bluez and turns a mismatch into an
 * error thrown before the handler acts.
 */
#include "platform/linux/bluez/caller_gate.hpp"

#include <string>

#include <sdbus-c++/Error.h>

#include "platform/linux/bluez/bluez_names.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {

void CallerGate::admit(const std::string& sender) {
    // While no owner is known, every sender is refused.
    if (owner_ && sender == *owner_) return;
    if (!refusalReported_) {
        refusalReported_ = true;
        stderr_log::say("refused a call on the Bluetooth service from " +
                        (sender.empty() ? std::string("an unnamed sender") : sender) +
                        ": only bluetoothd may call it");
    }
    throw sdbus::Error(bluez::kNotPermitted, "Only bluetoothd may call this object");
}

}  // namespace velmora::linux_platform
