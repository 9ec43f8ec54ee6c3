#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace velmora::linux_platform {

// Without a session bus address, D-Bus clients in this process (Qt's tray, its
// accessibility bridge) would have libdbus autolaunch a session bus on the X display,
// which outlives the program. The address to use instead is the user's own bus where it
// would be ($XDG_RUNTIME_DIR/bus, else /run/user/UID/bus): a bus that appears there later
// is found, none is started. Nothing when an address is already set.
std::optional<std::string> sessionBusAddressWithoutAutolaunch(const char* sessionBusAddress,
                                                              const char* runtimeDirectory, uid_t user);

// Sets DBUS_SESSION_BUS_ADDRESS as above, before anything connects. Main thread, at start-up.
void preventSessionBusAutolaunch();

}  // namespace velmora::linux_platform
