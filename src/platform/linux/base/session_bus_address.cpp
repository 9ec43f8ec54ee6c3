/*
 * Works out a session bus address from the environment and stores it there for later clients.
 */
#include "platform/linux/base/session_bus_address.hpp"

#include <cstdlib>
#include <unistd.h>

namespace velmora::linux_platform {

std::optional<std::string> sessionBusAddressWithoutAutolaunch(const char* sessionBusAddress,
                                                              const char* runtimeDirectory, uid_t user) {
    // An empty variable counts as unset, for the folder below too. Without a folder, user 1000
    // gets unix:path=/run/user/1000/bus.
    if (sessionBusAddress && *sessionBusAddress) return std::nullopt;
    const std::string folder = runtimeDirectory && *runtimeDirectory
                                   ? std::string(runtimeDirectory)
                                   : "/run/user/" + std::to_string(user);
    return "unix:path=" + folder + "/bus";
}

void preventSessionBusAutolaunch() {
    const auto address = sessionBusAddressWithoutAutolaunch(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                            std::getenv("XDG_RUNTIME_DIR"), getuid());
    // Overwriting is needed because the variable may exist but be empty.
    if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace velmora::linux_platform
