#pragma once

#include <string>

#include "platform/bundle_info.hpp"

namespace velmora {

// The application's display name: the installed display name, else the bundle name,
// else "Velmora". An empty name is used as it is.
std::string appName(const BundleInfo& bundle);

}  // namespace velmora
