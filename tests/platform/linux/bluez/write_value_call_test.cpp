// The arguments of a WriteValue call: the bytes, and the central among options of any type.
#include "platform/linux/bluez/write_value_call.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

namespace sdbus {
// Exported by sdbus-c++ 1.2 but not declared in its headers: a message without a bus.
PlainMessage createPlainMessage();
}  // namespace sdbus

namespace velmora::linux_platform {
namespace {

using Options = std::map<std::string, sdbus::Variant>;

constexpr char kDevice[] = "/org/bluez/hci0/dev_00_00_5E_00_53_0A";

// An empty device stands for none found, which is not an error.
struct Case {
    const char* name;
    // A std::map writes its entries in key order, so the keys decide what comes before the device.
    // That is why the basic types are keyed 1y to 9g, ahead of "device", and why "zz" follows it.
    Options options;
    std::string device;
};

// The reader must step over values of any type without losing its place, since one that it cannot
// skip would hide the device behind it.
TEST(WriteValueCall, FindsTheDeviceAmongOptionsOfAnyType) {
    const sdbus::ObjectPath device(kDevice);
    const std::vector<Case> cases = {
        {"as bluetoothd sends a command",
         {{"device", sdbus::Variant(device)},
          {"link", sdbus::Variant(std::string("LE"))},
          {"mtu", sdbus::Variant(std::uint16_t{247})},
          {"type", sdbus::Variant(std::string("command"))}},
         kDevice},
        {"after options that are no basic type",
         {{"a", sdbus::Variant(std::vector<std::uint8_t>{1, 2, 3})},
          {"b", sdbus::Variant(sdbus::Variant(std::int32_t{-4}))},
          {"c", sdbus::Variant(Options{{"x", sdbus::Variant(true)}})},
          {"device", sdbus::Variant(device)},
          {"offset", sdbus::Variant(std::uint16_t{0})},
          {"prepare-authorize", sdbus::Variant(false)}},
         kDevice},
        {"after every basic type",
         {{"1y", sdbus::Variant(std::uint8_t{1})},
          {"2n", sdbus::Variant(std::int16_t{-2})},
          {"3i", sdbus::Variant(std::int32_t{-3})},
          {"4u", sdbus::Variant(std::uint32_t{4})},
          {"5x", sdbus::Variant(std::int64_t{-5})},
          {"6t", sdbus::Variant(std::uint64_t{6})},
          {"7d", sdbus::Variant(7.5)},
          {"8o", sdbus::Variant(sdbus::ObjectPath("/elsewhere"))},
          {"9g", sdbus::Variant(sdbus::Signature("a{sv}"))},
          {"device", sdbus::Variant(device)},
          {"zz", sdbus::Variant(std::string("last"))}},
         kDevice},
        {"a device that is no object path", {{"device", sdbus::Variant(std::string(kDevice))}}, ""},
        {"no device", {{"link", sdbus::Variant(std::string("LE"))}}, ""},
        {"no options", {}, ""},
    };
    // Holds a zero in the middle and a byte above 0x7F, so a reader that treated the bytes as text
    // would be found out.
    const std::vector<std::uint8_t> value{0x01, 0xFE, 0x00, 0x7F};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new message for each case, as a sealed one takes no more data.
        auto message = sdbus::createPlainMessage();
        // The order of the call's arguments: the bytes first, then the options.
        message << value << c.options;
        // A message can be read only once it is sealed, and the rewind puts the reader back at its
        // beginning.
        message.seal();
        message.rewind(true);
        const WriteValueCall read = readWriteValue(message);
        EXPECT_EQ(read.value, value);
        EXPECT_EQ(read.device, c.device);
    }
}

TEST(WriteValueCall, AWrongSignatureIsAnError) {
    auto message = sdbus::createPlainMessage();
    // A string stands where the byte array is expected. That must throw and not pass as an empty
    // write.
    message << std::string("not bytes");
    message.seal();
    message.rewind(true);
    EXPECT_THROW(readWriteValue(message), sdbus::Error);
}

}  // namespace
}  // namespace velmora::linux_platform
