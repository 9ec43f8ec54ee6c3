#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/bluez/caller_gate.hpp"

namespace velmora::linux_platform {

// The LEAdvertisement1 object handed to LEAdvertisingManager1.RegisterAdvertisement:
// a connectable ("peripheral"), discoverable advertisement with service UUIDs and a
// local name.
// Reads and Release go through the gate. Runs on the receiver queue only.
class Advertisement {
public:
    // `released` runs when bluetoothd says it dropped the advertisement.
    Advertisement(sdbus::IConnection& connection, CallerGate& gate, std::function<void()> released);
    ~Advertisement();
    Advertisement(const Advertisement&) = delete;
    Advertisement& operator=(const Advertisement&) = delete;

    static const std::string& path();
    // Exports the advertisement with these contents, replacing what was there.
    void publish(const std::vector<std::string>& serviceUuids, const std::string& localName);

private:
    sdbus::IConnection& connection_;
    CallerGate& gate_;
    std::function<void()> released_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace velmora::linux_platform
