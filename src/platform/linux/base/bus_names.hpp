#pragma once

// The names of D-Bus itself: the bus driver that tells who owns a name, and the
// standard interfaces and errors every backend on a bus meets.
namespace velmora::linux_platform::dbus {

inline constexpr char kBusDriver[] = "org.freedesktop.DBus";
inline constexpr char kBusDriverPath[] = "/org/freedesktop/DBus";
inline constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

inline constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr char kNameHasNoOwner[] = "org.freedesktop.DBus.Error.NameHasNoOwner";
inline constexpr char kServiceUnknown[] = "org.freedesktop.DBus.Error.ServiceUnknown";
inline constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

}  // namespace velmora::linux_platform::dbus
