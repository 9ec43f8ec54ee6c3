#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/peripheral.hpp"

namespace velmora::linux_platform {

class EventLoopQueue;

struct BluezPeripheralOptions {
    // Writes need an encrypted (paired) link ("encrypt-write"). Off by default: the
    // watch app connects without pairing.
    bool secure = false;
    // The adapter to use, by name ("hci1") or address; when none is there by that name,
    // the default choice (the first with Low Energy), said once on standard error.
    std::optional<std::string> adapter;
};

// The peripheral role over BlueZ's D-Bus API, on the system bus (the address in
// DBUS_SYSTEM_BUS_ADDRESS when set). Its connection is served by the receiver queue, and
// everything, the delegate's calls included, happens there. Three parts do the work: the
// bus's life (SystemBusLink: a bus that cannot be reached or goes away is tried again
// every second; once back, the state is reported anew and the receiver's offer
// registered again), bluetoothd's state (BluetoothdWatch: only bluetoothd may call the
// objects exported), and which central may stream (StreamingCentral: other centrals'
// writes are dropped meanwhile). This class exports and registers the offer and hands
// writes to the delegate.
// Destroy it only after the queue has stopped: the queue's event source calls into it.
class BluezPeripheral final : public Peripheral {
public:
    BluezPeripheral(EventLoopQueue& queue, const Clock& clock, BluezPeripheralOptions options = {});
    ~BluezPeripheral() override;
    BluezPeripheral(const BluezPeripheral&) = delete;
    BluezPeripheral& operator=(const BluezPeripheral&) = delete;

    void start(PeripheralDelegate& delegate) override;
    void removeAllServices() override;
    void addService(const ServiceDescription& service) override;
    void startAdvertising(const std::vector<std::string>& serviceUuids,
                          const std::string& localName) override;
    void respond(const WriteRequest& request) override;
    // BlueZ has no call for a peripheral to ask for a shorter connection interval (the
    // adapter's range is set in main.conf), so the request changes nothing.
    void requestLowLatency(const std::string& central) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::linux_platform
