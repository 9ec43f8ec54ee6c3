#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/defaults_store.hpp"

class QSettings;

namespace velmora::linux_platform {

// The user's settings in an INI file, by default
// $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config/velmora/velmora.conf when
// XDG_CONFIG_HOME is not set). Every write is synced to disk at once. A value that is
// not a number reads as 0 (false); a damaged file loads what it can, is named once on
// standard error and is still written; a failed write is reported once there too.
// Main thread.
class QtDefaultsStore final : public DefaultsStore {
public:
    QtDefaultsStore();  // at defaultPath()
    explicit QtDefaultsStore(const std::string& path);
    ~QtDefaultsStore() override;

    static std::string defaultPath();

    bool contains(const std::string& key) const override;
    double doubleValue(const std::string& key) const override;
    bool boolValue(const std::string& key) const override;
    std::string text(const std::string& key) const override;
    void setDouble(const std::string& key, double value) override;
    void setBool(const std::string& key, bool value) override;
    // The value as written in the file, for the settings that are words (input); nothing
    // when the key is absent.
    std::optional<std::string> textValue(const std::string& key) const;
    // A word that grants something (a portal's restore token): the file becomes readable
    // by its owner only.
    void setPrivateText(const std::string& key, const std::string& value);

private:
    void sync();

    std::unique_ptr<QSettings> settings_;
    bool reportedWriteFailure_ = false;
};

}  // namespace velmora::linux_platform
