#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::fake_bluez {

// What a stand-in bluetoothd remembers of one registered GATT application.
struct Characteristic {
    std::string path;
    std::string uuid;
    std::string service;
    std::vector<std::string> flags;
    bool withoutResponse = false;     // write-without-response: WriteValue expects no reply
    bool writeNeedsEncryption = false;
    bool notify = false;
    bool subscribeNeedsEncryption = false;  // the client configuration descriptor's permission
};
struct Service {
    std::string path;
    std::string uuid;
    bool primary = false;
};
struct Application {
    std::string owner;
    std::string path;
    std::vector<Service> services;
    std::vector<Characteristic> characteristics;
};
struct AdvertisementRecord {
    std::string owner;
    std::string path;
    std::string type;
    std::vector<std::string> serviceUuids;
    std::string localName;
    std::optional<bool> discoverable;
    std::vector<std::uint8_t> advertisingData;  // as the controller would send it
    std::vector<std::uint8_t> scanResponse;
};
// A remote device as bluetoothd tracks it.
struct Device {
    bool connected = false;
    bool paired = false;
    bool encrypted = false;
    bool subscribed = false;  // to the notify characteristic
};

// bluetoothd's side of BlueZ's D-Bus API as far as a GATT server needs it: org.bluez
// with an ObjectManager at "/" and one adapter /org/bluez/hci0 (Adapter1, and with LE
// GattManager1 and LEAdvertisingManager1). It reads registering applications and
// advertisements, refuses them, calls them and counts subscriptions the way the real
// daemon does. Tests drive it through org.velmora.FakeBluez1 at /org/velmora/fake,
// owned as org.velmora.FakeBluez on a second connection that survives Restart.
// Everything runs on one thread.
class FakeBluez {
public:
    FakeBluez();
    ~FakeBluez();
    // Serves both connections until SIGTERM or SIGINT; the exit status.
    int run();

private:
    using Properties = std::map<std::string, sdbus::Variant>;
    using Objects = std::map<sdbus::ObjectPath, std::map<std::string, Properties>>;

    void exportHooks();
    void takeBusName();
    void exportRoot();
    void exportAdapter(bool announce);
    void removeAdapter();
    void restart();
    sdbus::IObject& deviceObject(const std::string& path);
    void setConnected(const std::string& path, bool connected);
    void setPowered(bool powered);
    sdbus::IProxy& proxyFor(const std::string& owner, const std::string& path);
    const Application& firstApplication() const;
    const Characteristic& packetCharacteristic() const;
    const Characteristic& notifyCharacteristic() const;
    std::optional<sdbus::Error> takeFailure(const std::string& method);

    void registerApplication(sdbus::MethodCall call);
    void applicationObjectsRead(const sdbus::MethodCall& call, const std::string& owner,
                                const std::string& path, const sdbus::Error* error,
                                const Objects& objects);
    void unregisterApplication(sdbus::MethodCall call);
    void registerAdvertisement(sdbus::MethodCall call);
    void advertisementPropertiesRead(const sdbus::MethodCall& call, const std::string& owner,
                                     const std::string& path, const sdbus::Error* error,
                                     const Properties& properties);
    void unregisterAdvertisement(sdbus::MethodCall call);
    void releaseAdvertisements();

    // Returns the CLOCK_MONOTONIC nanoseconds at which the call went out.
    std::uint64_t writeCommand(const std::string& devicePath, const std::vector<std::uint8_t>& value);
    std::string writeRequest(const std::string& devicePath, const std::vector<std::uint8_t>& value);
    void sendWriteValue(const Characteristic& characteristic, const std::string& devicePath,
                        const std::vector<std::uint8_t>& value);
    std::string subscribe(const std::string& devicePath);
    void unsubscribe(const std::string& devicePath);
    void callNotify(const char* method);
    int subscribers() const;

    void startSignalBurst(std::uint32_t devices, std::uint32_t perSecond);
    void emitDueSignals();
    std::optional<std::uint64_t> burstDeadline() const;  // CLOCK_MONOTONIC ns

    std::string snapshot() const;

    std::unique_ptr<sdbus::IConnection> hooks_;
    std::unique_ptr<sdbus::IObject> hooksObject_;

    // Everything below lives on the connection that owns org.bluez and goes with it.
    std::unique_ptr<sdbus::IConnection> bluez_;
    std::unique_ptr<sdbus::IObject> root_;
    std::unique_ptr<sdbus::IObject> adapter_;
    std::unique_ptr<sdbus::IObject> gattManager_;
    std::unique_ptr<sdbus::IObject> advertisingManager_;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> deviceObjects_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<sdbus::IProxy>> proxies_;

    bool adapterPresent_ = true;
    bool lowEnergy_ = true;
    bool powered_ = true;
    bool discoverable_ = false;  // the adapter's own Discoverable; off, as usually
    std::uint8_t advertisementSlots_ = 4;
    std::map<std::string, sdbus::Error> failNext_;  // by method
    std::map<std::string, Device> devices_;
    std::vector<Application> applications_;
    std::vector<AdvertisementRecord> advertisements_;
    std::map<std::string, int> counts_;
    std::vector<std::pair<std::string, std::string>> writeReplies_;  // device, error name
    std::uint64_t instance_ = 0;  // bumped by Restart; stale callbacks check it
    std::uint64_t adapterGeneration_ = 0;  // bumped when the adapter goes
    std::string lastRegistrant_;  // the sender of the latest register call

    struct Burst {
        std::vector<std::string> devices;
        std::uint64_t intervalNs = 0;
        std::uint64_t nextNs = 0;
        std::size_t next = 0;
        std::int16_t rssi = -60;
    };
    std::optional<Burst> burst_;
};

}  // namespace velmora::fake_bluez
