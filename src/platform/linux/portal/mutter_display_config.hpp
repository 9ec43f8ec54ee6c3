#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/portal/portal_main_stream.hpp"

namespace velmora::linux_platform {

// The desktop's monitors as GNOME's mutter tells them (org.gnome.Mutter.DisplayConfig),
// over a session bus connection that its owner serves. Runs on the thread that serves it.
class MutterDisplayConfig {
public:
    struct Reading {
        std::optional<std::vector<DesktopMonitor>> monitors;  // nothing when mutter did not tell them
        std::string error;                                    // then why, in a few words
    };
    // `changed` is called at each MonitorsChanged.
    MutterDisplayConfig(sdbus::IConnection& bus, std::function<void()> changed);

    // Asks for the current monitors without waiting; `done` gets them.
    void read(std::function<void(Reading)> done);

private:
    std::unique_ptr<sdbus::IProxy> proxy_;
    sdbus::Slot changedMatch_;
};

}  // namespace velmora::linux_platform
