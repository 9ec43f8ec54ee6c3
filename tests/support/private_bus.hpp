#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sdbus-c++/sdbus-c++.h>

namespace velmora::test {

// Polls `condition` every few milliseconds until it holds or `timeout` seconds pass;
// whether it held.
bool waitUntil(const std::function<bool()>& condition, double timeout = 5.0);

class ChildProcess;  // support/child_process.hpp

struct PrivateBusOptions {
    bool startBluetoothd = true;
    // The bus refuses every call to org.bluez, as on systems that keep Bluetooth to a group.
    bool denyBluez = false;
};

// A private dbus-daemon standing in for the system bus, with the fake bluetoothd
// (tests/e2e/fake_bluetoothd) on it. While it lives, DBUS_SYSTEM_BUS_ADDRESS in this
// process names it, so code under test and children started now find it. The
// destructor stops both children and puts the variable back. Use from one thread.
class PrivateBus {
public:
    explicit PrivateBus(PrivateBusOptions options = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // Starts the fake bluetoothd and waits until it owns org.bluez.
    void startBluetoothd();
    void stopBluetoothd();

    // The bus goes away with bluetoothd, as when the system's dbus-daemon is restarted;
    // startBus brings a new one up at the same address, bluetoothd on it.
    void stopBus();
    void startBus();

    // The fake daemon's hooks. Each returns once the daemon has sent what it does.
    void setPowered(bool powered);
    void setDiscoverable(bool discoverable);  // the adapter's own setting; off at start
    void removeAdapter();  // releases the advertisements first, as bluetoothd does
    // Without LE the adapter has neither GattManager1 nor LEAdvertisingManager1.
    void addAdapter(bool lowEnergy = true);
    void restart();  // drops and re-takes org.bluez under a new unique name
    // Advertising slots left for us; with none, RegisterAdvertisement is refused with
    // "Maximum advertisements reached".
    void setAdvertisementSlots(std::uint8_t slots);
    // The next `method` (RegisterApplication, RegisterAdvertisement) that would succeed
    // is refused with this error instead.
    void failNext(const std::string& method, const std::string& errorName, const std::string& message);
    void dropAdvertisements();  // bluetoothd drops them and calls Release
    // Returns once the program that registered last has handled what the daemon sent it.
    void pingRegistrant();
    // A central's write to the client configuration of the notify characteristic
    // (devices as object paths such as /org/bluez/hci0/dev_00_11_22_33_44_55): the ATT
    // error, "insufficient encryption", or empty for success.
    std::string subscribe(const std::string& device);
    void unsubscribe(const std::string& device);
    void pair(const std::string& device);  // bonded, and the link encrypted
    // A write command (without response) from `device` to the registered packet
    // characteristic, handled as bluetoothd handles it. Returns when the daemon sent
    // it, in CLOCK_MONOTONIC nanoseconds.
    std::uint64_t write(const std::string& device, const std::vector<std::uint8_t>& value);
    // Write commands from `device` sent back to back; when each went out.
    std::vector<std::uint64_t> writeBurst(const std::string& device,
                                          const std::vector<std::vector<std::uint8_t>>& values);
    // A write request (with response): the ATT error the daemon answered at once,
    // "insufficient encryption", or empty (the program's own answer lands in
    // "writeReplies" when the characteristic takes no writes without response).
    std::string writeRequest(const std::string& device, const std::vector<std::uint8_t>& value);
    void setConnected(const std::string& device, bool connected);
    // Signal-strength PropertiesChanged for `devices` other devices, `perSecond` in all.
    void startSignalBurst(std::uint32_t devices, std::uint32_t perSecond);
    void stopSignalBurst();
    // What the daemon holds: "owner", "adapter", "powered", "subscribers",
    // "applications" (each with "owner", "path", "services" with "uuid" (the text as
    // registered), "primary", "characteristics" with "path", "uuid", "flags"),
    // "advertisements" ("owner", "path", "type", "serviceUUIDs", "localName",
    // "discoverable", and the bytes the controller would send as hex: "advertisingData"
    // and "scanResponse"), "counts" of the (un)register calls that succeeded, and
    // "writeReplies" ("device", "error", empty for success) of writes that wanted one.
    nlohmann::json snapshot();

    // Whether the daemon has printed a line containing `text` (it prints one per event:
    // "application registered", "refused RegisterApplication: ...", and so on).
    bool printed(const std::string& text) const;
    std::size_t printedCount(const std::string& text) const;

    // A client connection of our own: an ordinary bus client, not bluetoothd.
    sdbus::IConnection& client();
    // Calls WriteValue as that client on `path` at `destination`; the error name, or
    // nothing when the call succeeded.
    std::optional<std::string> writeAsClient(const std::string& destination, const std::string& path,
                                             const std::string& device,
                                             const std::vector<std::uint8_t>& value);

private:
    sdbus::IProxy& hooks();
    void startDaemon();

    std::filesystem::path directory_;
    std::unique_ptr<ChildProcess> busDaemon_;
    std::unique_ptr<ChildProcess> bluetoothd_;
    std::string address_;
    std::optional<std::string> previousAddress_;
    std::unique_ptr<sdbus::IConnection> client_;
    std::unique_ptr<sdbus::IProxy> hooks_;
};

}  // namespace velmora::test
