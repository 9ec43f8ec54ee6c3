#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
};

// bluetoothd's side of BlueZ's D-Bus API as far as a GATT server needs it: org.bluez
// with an ObjectManager at "/" and one adapter /org/bluez/hci0 (Adapter1, GattManager1,
// LEAdvertisingManager1). It calls back into registering applications exactly as the
// real daemon does. Tests drive it through org.velmora.FakeBluez1 at /org/velmora/fake,
// owned as org.velmora.FakeBluez on a second connection that survives Restart.
// Everything runs on one thread.
class FakeBluez {
public:
    FakeBluez();
    ~FakeBluez();
    // Serves both connections until SIGTERM or SIGINT; the exit status.
    int run();

private:
    using Objects =
        std::map<sdbus::ObjectPath, std::map<std::string, std::map<std::string, sdbus::Variant>>>;
    using Properties = std::map<std::string, sdbus::Variant>;

    void takeBusName();
    void exportRoot();
    void exportAdapter(bool announce);
    void removeAdapter();
    void restart();
    sdbus::IObject& device(const std::string& path);
    void setConnected(const std::string& path, bool connected);
    void setPowered(bool powered);
    sdbus::IProxy& proxyFor(const std::string& owner, const std::string& path);
    const Application& firstApplication() const;
    const Characteristic& characteristicWith(const std::vector<std::string>& anyOfFlags) const;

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
    // Returns the CLOCK_MONOTONIC nanoseconds at which the call went out.
    std::uint64_t write(const std::string& devicePath, const std::vector<std::uint8_t>& value);
    void callNotify(const char* method);
    std::string snapshot() const;

    std::unique_ptr<sdbus::IConnection> hooks_;
    std::unique_ptr<sdbus::IObject> hooksObject_;

    // Everything below lives on the connection that owns org.bluez and goes with it.
    std::unique_ptr<sdbus::IConnection> bluez_;
    std::unique_ptr<sdbus::IObject> root_;
    std::unique_ptr<sdbus::IObject> adapter_;
    std::unique_ptr<sdbus::IObject> advertisingManager_;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> devices_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<sdbus::IProxy>> proxies_;

    bool adapterPresent_ = true;
    bool powered_ = true;
    std::map<std::string, bool> connected_;
    std::vector<Application> applications_;
    std::vector<AdvertisementRecord> advertisements_;
    std::map<std::string, int> counts_;
    std::vector<std::pair<std::string, std::string>> writeReplies_;  // device, error name
    std::uint64_t instance_ = 0;  // bumped by Restart; stale callbacks check it
};

}  // namespace velmora::fake_bluez
