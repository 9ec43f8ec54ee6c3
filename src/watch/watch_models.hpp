#pragma once

#include <span>
#include <string>
#include <string_view>

#include "watch/watch_info.hpp"

namespace velmora {

// One row of the watch model catalogue. A watch's OS version follows the system's name
// ("watchOS 10.1"); a model without one reports its version line whole.
struct WatchModel {
    std::string_view identifier;
    std::string_view marketingName;
    std::string_view variant;
    std::string_view systemName = "watchOS";
};

// The catalogue: a constant table, so it is ready before first use and safe from any thread.
std::span<const WatchModel> watchModels();

// The marketing name of a model identifier, or "Apple Watch" when it is not listed.
std::string modelName(std::string_view identifier);

// The OS version as shown: "watchOS 10.1" for a watch, the os text alone for a model
// without a system name.
std::string systemVersion(const WatchInfo& info);

// One line: case size, cellular radio and OS version, joined with " · ".
std::string detailLine(const WatchInfo& info);

}  // namespace velmora
