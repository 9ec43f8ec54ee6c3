#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::linux_platform {

using BluezProperties = std::map<std::string, sdbus::Variant>;
using BluezInterfaces = std::map<std::string, BluezProperties>;
using BluezObjects = std::map<sdbus::ObjectPath, BluezInterfaces>;

// What we need to know of one adapter object.
struct BluezAdapter {
    bool adapter = false;  // org.bluez.Adapter1 is there
    bool powered = false;
    bool gattManager = false;
    bool advertisingManager = false;  // may appear after the rest
    std::string address;  // "00:11:22:33:44:55"
    // Its GattManager1 went while Adapter1 stayed: bluetoothd is taking it down (it
    // removes the LE managers first), not an adapter without LE.
    bool goingAway = false;
};

// bluetoothd's adapters as its ObjectManager and PropertiesChanged describe them.
class BluezAdapters {
public:
    void reset(const BluezObjects& objects);
    void clear() { adapters_.clear(); }
    void interfacesAdded(const std::string& path, const BluezInterfaces& interfaces);
    void interfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces);
    void adapterPropertiesChanged(const std::string& path, const BluezProperties& changed);

    // The adapter in use: the one `wanted` names (by its name, "hci1", or its address,
    // in any case) when it is there; else the first by path with Adapter1 and LE
    // (GattManager1), else the first with Adapter1.
    std::optional<std::pair<std::string, BluezAdapter>> chosen(
        const std::optional<std::string>& wanted = std::nullopt) const;
    // Whether an adapter that `wanted` names is there.
    bool has(const std::string& wanted) const;

private:
    std::map<std::string, BluezAdapter> adapters_;
};

}  // namespace velmora::linux_platform
