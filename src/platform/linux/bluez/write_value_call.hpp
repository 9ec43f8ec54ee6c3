#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::linux_platform {

// What a WriteValue call ("aya{sv}") carries for the receiver: the bytes and the central
// that wrote them (the "device" option; empty when absent or not an object path).
struct WriteValueCall {
    std::vector<std::uint8_t> value;
    std::string device;
};

// Reads the arguments of a WriteValue call. The options are many per second while a
// watch streams and only "device" is wanted, so the others are stepped over instead of
// each being copied into a variant of its own. Throws sdbus::Error on a wrong signature.
WriteValueCall readWriteValue(sdbus::Message& call);

}  // namespace velmora::linux_platform
