#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Power and access state of the peripheral role, numbered as the link reports it.
enum class ManagerState : int {
    unknown = 0,
    resetting = 1,
    unsupported = 2,
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5,
};

// GATT characteristic property bits and attribute permission bits.
enum CharacteristicProperty : std::uint8_t {
    propertyRead = 0x02,
    propertyWriteWithoutResponse = 0x04,
    propertyWrite = 0x08,
    propertyNotify = 0x10,
};
enum AttributePermission : std::uint8_t {
    permissionReadable = 0x01,
    permissionWriteable = 0x02,
};

struct CharacteristicDescription {
    std::string uuid;
    std::uint8_t properties = 0;
    std::uint8_t permissions = 0;
    friend bool operator==(const CharacteristicDescription&,
                           const CharacteristicDescription&) = default;
};

struct ServiceDescription {
    std::string uuid;
    bool primary = true;
    std::vector<CharacteristicDescription> characteristics;
    friend bool operator==(const ServiceDescription&, const ServiceDescription&) = default;
};

// One write request of a batch. `central` names the writer; `id` is the backend's own
// handle for answering it.
struct WriteRequest {
    std::optional<std::vector<std::uint8_t>> value;
    std::string central;
    std::uint64_t id = 0;
};

// What the peripheral reports. Every call arrives on the Receiver's serial queue.
class PeripheralDelegate {
public:
    virtual ~PeripheralDelegate() = default;
    virtual void peripheralStateChanged(ManagerState state) = 0;
    virtual void centralUnsubscribed(const std::string& central) = 0;
    virtual void writeRequestsReceived(const std::vector<WriteRequest>& batch) = 0;
};

// The Bluetooth LE peripheral role. Called on the Receiver's serial queue only.
class Peripheral {
public:
    virtual ~Peripheral() = default;
    // Starts the role; the delegate's first call reports the current state.
    virtual void start(PeripheralDelegate& delegate) = 0;
    virtual void removeAllServices() = 0;
    virtual void addService(const ServiceDescription& service) = 0;
    virtual void startAdvertising(const std::vector<std::string>& serviceUuids,
                                  const std::string& localName) = 0;
    // Answers the request with success: a batch is never refused.
    virtual void respond(const WriteRequest& request) = 0;
    virtual void requestLowLatency(const std::string& central) = 0;
};

}  // namespace velmora
