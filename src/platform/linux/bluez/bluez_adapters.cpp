/*
 * Keeps a table of Bluetooth adapters by D-Bus object path and picks the one to use. A full
 * listing goes through reset, which feeds each object to interfacesAdded; later signals edit the
 * same table. An entry lives only while at least one of the three tracked interfaces is present,
 * and both chosen and has consider just the entries with Adapter1.
 */
#include "platform/linux/bluez/bluez_adapters.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/linux/bluez/bluez_names.hpp"

namespace velmora::linux_platform {
namespace {

// Null means an interface the table does not track; both callers then pass it over.
bool* flagFor(BluezAdapter& adapter, const std::string& interface) {
    if (interface == bluez::kAdapter) return &adapter.adapter;
    if (interface == bluez::kGattManager) return &adapter.gattManager;
    if (interface == bluez::kAdvertisingManager) return &adapter.advertisingManager;
    return nullptr;
}

// A property that is absent or of another type keeps its old value, so a change that carries only
// Powered leaves the address alone.
void readProperties(BluezAdapter& adapter, const BluezProperties& properties) {
    const auto powered = properties.find("Powered");
    if (powered != properties.end() && powered->second.containsValueOfType<bool>())
        adapter.powered = powered->second.get<bool>();
    const auto address = properties.find("Address");
    if (address != properties.end() && address->second.containsValueOfType<std::string>())
        adapter.address = address->second.get<std::string>();
}

bool sameText(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "hci1" names /org/bluez/hci1; an address names the adapter that has it.
bool names(const std::string& wanted, const std::string& path, const BluezAdapter& adapter) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is compared.
    const auto slash = path.rfind('/');
    return sameText(wanted, std::string_view(path).substr(slash + 1)) ||
           (!adapter.address.empty() && sameText(wanted, adapter.address));
}

}  // namespace

void BluezAdapters::reset(const BluezObjects& objects) {
    adapters_.clear();
    for (const auto& [path, interfaces] : objects) interfacesAdded(path, interfaces);
}

void BluezAdapters::interfacesAdded(const std::string& path, const BluezInterfaces& interfaces) {
    // Works on a copy, so that an object with no tracked interface, such as a device, leaves no
    // entry behind.
    BluezAdapter found = adapters_.count(path) ? adapters_[path] : BluezAdapter{};
    bool any = false;
    for (const auto& [interface, properties] : interfaces) {
        if (bool* flag = flagFor(found, interface)) {
            *flag = true;
            any = true;
        }
        if (interface == bluez::kGattManager) found.goingAway = false;
        if (interface == bluez::kAdapter) readProperties(found, properties);
    }
    if (any) adapters_[path] = found;
}

void BluezAdapters::interfacesRemoved(const std::string& path,
                                      const std::vector<std::string>& interfaces) {
    const auto it = adapters_.find(path);
    if (it == adapters_.end()) return;
    for (const auto& interface : interfaces) {
        if (bool* flag = flagFor(it->second, interface)) {
            // The flag is read before it is cleared: only a GattManager1 that was known to be
            // there counts as going away.
            if (interface == bluez::kGattManager && *flag) it->second.goingAway = true;
            *flag = false;
        }
    }
    const BluezAdapter& left = it->second;
    // Erasing also drops powered, address and goingAway, so an adapter that comes back starts from
    // the defaults.
    if (!left.adapter && !left.gattManager && !left.advertisingManager) adapters_.erase(it);
}

void BluezAdapters::adapterPropertiesChanged(const std::string& path,
                                             const BluezProperties& changed) {
    const auto it = adapters_.find(path);
    if (it != adapters_.end()) readProperties(it->second, changed);
}

bool BluezAdapters::has(const std::string& wanted) const {
    return std::any_of(adapters_.begin(), adapters_.end(), [&](const auto& entry) {
        return entry.second.adapter && names(wanted, entry.first, entry.second);
    });
}

std::optional<std::pair<std::string, BluezAdapter>> BluezAdapters::chosen(
    const std::optional<std::string>& wanted) const {
    if (wanted) {
        for (const auto& [path, adapter] : adapters_)
            if (adapter.adapter && names(*wanted, path, adapter)) return std::pair{path, adapter};
    }
    // With hci0 lacking GattManager1 and hci1 having it, hci1 is returned; if neither has it, hci0
    // is. The map orders paths as text, so hci10 comes before hci2.
    std::optional<std::pair<std::string, BluezAdapter>> first;
    for (const auto& [path, adapter] : adapters_) {
        if (!adapter.adapter) continue;
        if (adapter.gattManager) return std::pair{path, adapter};
        if (!first) first = std::pair{path, adapter};
    }
    return first;
}

}  // namespace velmora::linux_platform
