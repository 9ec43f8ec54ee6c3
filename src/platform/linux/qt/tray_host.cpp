/*
 * Reads one D-Bus property of the watcher through the standard Get call, on a connection opened
 * for this call, and turns sdbus errors into false.
 */
#include "platform/linux/qt/tray_host.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/bus_names.hpp"

namespace velmora::linux_platform {

namespace {
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
}  // namespace

bool statusNotifierHostRegistered(const std::string& address, std::chrono::milliseconds timeout) {
    try {
        auto connection = address.empty() ? sdbus::createSessionBusConnection()
                                          : sdbus::createSessionBusConnectionWithAddress(address);
        // The proxy borrows the connection; declared after it, it is destroyed first.
        const auto watcher = sdbus::createProxy(*connection, kWatcher, kWatcherPath);
        sdbus::Variant registered;
        watcher->callMethod("Get")
            .onInterface(dbus::kProperties)
            .withTimeout(timeout)
            .withArguments(std::string(kWatcher), std::string("IsStatusNotifierHostRegistered"))
            .storeResultsTo(registered);
        // Get answers with a variant, so its type is checked first: anything but a bool counts as
        // no host.
        return registered.containsValueOfType<bool>() && registered.get<bool>();
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace velmora::linux_platform
