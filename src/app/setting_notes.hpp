#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/defaults_store.hpp"

namespace velmora {

// Start-up ignores a value it cannot use and carries on; these say so, one line per
// value (without "velmora: " and the line feed): where it came from, why, and what is
// used instead. `arguments` are the settings arguments, without options.
std::vector<std::string> ignoredSettings(std::span<const std::string> arguments,
                                         const DefaultsStore& store);

}  // namespace velmora
