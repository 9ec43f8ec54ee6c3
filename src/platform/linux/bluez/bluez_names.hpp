#pragma once

// The D-Bus names of BlueZ that the peripheral speaks; the bus's own are in
// base/bus_names.hpp.
namespace velmora::linux_platform::bluez {

inline constexpr char kService[] = "org.bluez";
inline constexpr char kAdapter[] = "org.bluez.Adapter1";
inline constexpr char kDevice[] = "org.bluez.Device1";
inline constexpr char kGattManager[] = "org.bluez.GattManager1";
inline constexpr char kAdvertisingManager[] = "org.bluez.LEAdvertisingManager1";
inline constexpr char kGattService[] = "org.bluez.GattService1";
inline constexpr char kGattCharacteristic[] = "org.bluez.GattCharacteristic1";
inline constexpr char kAdvertisement[] = "org.bluez.LEAdvertisement1";

inline constexpr char kNotPermitted[] = "org.bluez.Error.NotPermitted";

// Who owns org.bluez, as the bus tells it.
inline constexpr char kOwnerChangedRule[] =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.bluez'";

}  // namespace velmora::linux_platform::bluez
