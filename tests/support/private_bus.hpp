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

    // The fake daemon's hooks. Each returns once the daemon has sent what it does.
    void setPowered(bool powered);
    void removeAdapter();
    void addAdapter();
    void restart();  // drops and re-takes org.bluez under a new unique name
    void startNotify();
    void stopNotify();
    // A write from `device` (an object path such as /org/bluez/hci0/dev_00_11_22_33_44_55)
    // to the registered packet characteristic, sent as bluetoothd sends it. Returns when
    // the daemon sent it, in CLOCK_MONOTONIC nanoseconds.
    std::uint64_t write(const std::string& device, const std::vector<std::uint8_t>& value);
    void setConnected(const std::string& device, bool connected);
    // What the daemon holds: "owner", "adapter", "powered", "applications" (each with
    // "owner", "path", "services" with "uuid", "primary", "characteristics" with
    // "path", "uuid", "flags"), "advertisements" ("owner", "path", "type",
    // "serviceUUIDs", "localName"), "counts" of the (un)register calls that succeeded,
    // and "writeReplies" ("device", "error", empty for success) of writes that wanted one.
    nlohmann::json snapshot();

    // Whether the daemon has printed a line containing `text` (it prints one per event:
    // "application registered", "refused RegisterApplication: ...", and so on).
    bool printed(const std::string& text) const;

    // A client connection of our own: an ordinary bus client, not bluetoothd.
    sdbus::IConnection& client();
    // Calls WriteValue as that client on `path` at `destination`; the error name, or
    // nothing when the call succeeded.
    std::optional<std::string> writeAsClient(const std::string& destination, const std::string& path,
                                             const std::string& device,
                                             const std::vector<std::uint8_t>& value);

private:
    sdbus::IProxy& hooks();

    std::filesystem::path directory_;
    std::unique_ptr<ChildProcess> busDaemon_;
    std::unique_ptr<ChildProcess> bluetoothd_;
    std::string address_;
    std::optional<std::string> previousAddress_;
    std::unique_ptr<sdbus::IConnection> client_;
    std::unique_ptr<sdbus::IProxy> hooks_;
};

}  // namespace velmora::test
