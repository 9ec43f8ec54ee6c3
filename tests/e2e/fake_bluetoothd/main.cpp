// A stand-in bluetoothd for tests: serves BlueZ's GATT and advertising API on the bus
// in DBUS_SYSTEM_BUS_ADDRESS. See fake_bluez.hpp.
#include <cstdio>
#include <exception>

#include "fake_bluez.hpp"

int main() {
    try {
        velmora::fake_bluez::FakeBluez bluez;
        return bluez.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_bluetoothd: %s\n", e.what());
        return 1;
    }
}
