#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// What the watch says of itself. Texts are UTF-8, kept as the watch sent them.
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
// Never throws: the bytes come straight from the radio.
std::optional<WatchInfo> decodeWatchInfo(std::span<const std::uint8_t> json) noexcept;

}  // namespace velmora
