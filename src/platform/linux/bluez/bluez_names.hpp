#pragma once

// The D-Bus names of BlueZ and of the bus itself that the peripheral speaks.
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

inline constexpr char kBusDriver[] = "org.freedesktop.DBus";
inline constexpr char kBusDriverPath[] = "/org/freedesktop/DBus";
inline constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr char kNameHasNoOwner[] = "org.freedesktop.DBus.Error.NameHasNoOwner";

}  // namespace velmora::linux_platform::bluez
