#include "platform/linux/bluez/caller_gate.hpp"

#include <cstdio>

#include <sdbus-c++/Error.h>

#include "platform/linux/bluez/bluez_names.hpp"

namespace velmora::linux_platform {

void CallerGate::admit(const std::string& sender) {
    if (owner_ && sender == *owner_) return;
    if (!refusalReported_) {
        refusalReported_ = true;
        std::fprintf(stderr, "velmora: refused a call on the Bluetooth service from %s: "
                             "only bluetoothd may call it\n",
                     sender.empty() ? "an unnamed sender" : sender.c_str());
    }
    throw sdbus::Error(bluez::kNotPermitted, "Only bluetoothd may call this object");
}

}  // namespace velmora::linux_platform
