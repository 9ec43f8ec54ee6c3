#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/bluez/caller_gate.hpp"
#include "platform/peripheral.hpp"

namespace velmora::linux_platform {

// What bluetoothd asks of the application, after the gate has admitted the caller.
class GattEvents {
public:
    // WriteValue(ay value, a{sv} options) on a writable characteristic; answering the
    // call (or not, when no reply is expected) is the receiver's business.
    virtual void writeValue(sdbus::MethodCall call) = 0;
    virtual void startNotify() = 0;
    virtual void stopNotify() = 0;

protected:
    ~GattEvents() = default;
};

// BlueZ characteristic flags for GATT property bits. `secure` makes writes and the
// subscription need an encrypted (paired) link; BlueZ applies it to
// write-without-response as well.
std::vector<std::string> bluezFlags(std::uint8_t properties, bool secure);

// The GATT application exported for GattManager1.RegisterApplication: an ObjectManager
// at path() with the services and their characteristics below it. Every method call
// and property read goes through the gate. Runs on the receiver queue only.
class GattApplication {
public:
    GattApplication(sdbus::IConnection& connection, CallerGate& gate, GattEvents& events,
                    bool secure);
    ~GattApplication();
    GattApplication(const GattApplication&) = delete;
    GattApplication& operator=(const GattApplication&) = delete;

    static const std::string& path();
    void addService(const ServiceDescription& service);
    void removeAllServices();

private:
    struct ExportedService {
        std::unique_ptr<sdbus::IObject> service;
        std::vector<std::unique_ptr<sdbus::IObject>> characteristics;
    };

    std::unique_ptr<sdbus::IObject> exportCharacteristic(const std::string& path,
                                                         const std::string& servicePath,
                                                         const CharacteristicDescription& c);

    sdbus::IConnection& connection_;
    CallerGate& gate_;
    GattEvents& events_;
    bool secure_;
    std::unique_ptr<sdbus::IObject> root_;
    std::vector<ExportedService> services_;
};

}  // namespace velmora::linux_platform
