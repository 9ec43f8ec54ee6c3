#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host_name.hpp"

namespace velmora::linux_platform {

// PRETTY_HOSTNAME from a machine-info text: shell-style KEY=VALUE lines with quoting
// and escapes, read as systemd reads them (never run by a shell). The last assignment
// wins; absent when unset, empty or not valid UTF-8.
std::optional<std::string> prettyHostName(std::string_view machineInfo);

// The pretty host name from /etc/machine-info, else the kernel's host name; absent
// when both are empty. Read afresh at each call. Any thread.
class LinuxHostName final : public HostName {
public:
    explicit LinuxHostName(std::string machineInfoPath = "/etc/machine-info");
    std::optional<std::string> localizedName() const override;

private:
    std::string machineInfoPath_;
};

}  // namespace velmora::linux_platform
