#pragma once

#include <optional>
#include <string>

namespace velmora {

// What the program's installation says about it.
class BundleInfo {
public:
    virtual ~BundleInfo() = default;
    // The installed display name and bundle name; nothing when absent or not a text.
    virtual std::optional<std::string> displayName() const = 0;
    virtual std::optional<std::string> bundleName() const = 0;
    // True when the program runs as an installed application, false as a bare executable.
    virtual bool isInstalledApplication() const = 0;
};

}  // namespace velmora
