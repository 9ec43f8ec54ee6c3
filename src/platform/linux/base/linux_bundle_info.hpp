#pragma once

#include <optional>
#include <string>

#include "platform/bundle_info.hpp"

namespace velmora::linux_platform {

// The program's installation: an installed application runs from <prefix>/bin with its
// desktop entry at <prefix>/share/applications/velmora.desktop; anything else (a build
// folder, a copied binary) is a bare executable.
class LinuxBundleInfo final : public BundleInfo {
public:
    static constexpr const char* kDisplayName = "Velmora";
    static constexpr const char* kDesktopEntry = "share/applications/velmora.desktop";

    // The folder that holds the running program.
    explicit LinuxBundleInfo(const std::string& programFolder);

    std::optional<std::string> displayName() const override { return kDisplayName; }
    // The desktop has no second name for a program.
    std::optional<std::string> bundleName() const override { return std::nullopt; }
    bool isInstalledApplication() const override { return prefix_.has_value(); }

    // The installation prefix, when installed.
    const std::optional<std::string>& prefix() const { return prefix_; }

    static std::optional<std::string> installedPrefix(const std::string& programFolder);

private:
    std::optional<std::string> prefix_;
};

}  // namespace velmora::linux_platform
