#pragma once

#include <string>

#include "platform/login_item.hpp"

namespace velmora::linux_platform {

// Opening at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/velmora.desktop
// (~/.config when the variable is unset), that runs the program at this path. An entry
// that says Hidden=true is switched off, as the desktop's own settings do it.
// Main thread.
class XdgLoginItem final : public LoginItem {
public:
    explicit XdgLoginItem(std::string programPath);

    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    // The entry's file, for the current environment.
    static std::string entryPath();
    // The program path as one argument of an Exec line, escaped for a desktop entry.
    static std::string execArgument(const std::string& programPath);

private:
    std::string programPath_;
};

}  // namespace velmora::linux_platform
