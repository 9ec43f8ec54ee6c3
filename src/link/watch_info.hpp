#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// What the watch says of itself. Texts are UTF-8.
struct WatchInfo {
    std::string model;
    std::string os;
    std::int64_t battery = 0;
    bool charging = false;
    std::string name;
};

// Texts compare by canonical equivalence: precomposed and decomposed forms are equal.
bool operator==(const WatchInfo& a, const WatchInfo& b);

// Decodes the JSON text of a watch description; nothing when it is not one.
std::optional<WatchInfo> decodeWatchInfo(std::span<const std::uint8_t> json);

}  // namespace velmora
