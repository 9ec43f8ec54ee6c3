/*
 * Answers the bundle queries straight from three fields that the setters overwrite, so a query
 * sees the latest value set and the three facts vary independently of each other.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/bundle_info.hpp"

namespace velmora::sim {

// Installation facts a test sets: by default a bare executable with no names.
class SimBundle final : public BundleInfo {
public:
    std::optional<std::string> displayName() const override { return displayName_; }
    std::optional<std::string> bundleName() const override { return bundleName_; }
    bool isInstalledApplication() const override { return installed_; }

    // Passing nullopt takes the name away again, back to the state before any was set.
    void setDisplayName(std::optional<std::string> name) { displayName_ = std::move(name); }
    void setBundleName(std::optional<std::string> name) { bundleName_ = std::move(name); }
    void setInstalledApplication(bool installed) { installed_ = installed; }

private:
    std::optional<std::string> displayName_;
    std::optional<std::string> bundleName_;
    bool installed_ = false;
};

}  // namespace velmora::sim
