#pragma once

#include <string>

#include "platform/trust.hpp"

namespace velmora::linux_platform {

// Synthetic input is possible while the compositor offers this program the global that
// posts it (a wlroots virtual pointer manager, KWin's fake input). Asking with a prompt,
// when it is not offered, prints `howToGrant` as one line on standard error. Each check
// opens a short connection of its own. Main thread.
class WaylandGlobalTrust final : public Trust {
public:
    // The display named, or $WAYLAND_DISPLAY when the name is empty.
    WaylandGlobalTrust(std::string interface, std::string howToGrant, std::string displayName = {});
    bool isTrusted(bool prompt) override;

private:
    std::string interface_;
    std::string howToGrant_;
    std::string displayName_;
};

}  // namespace velmora::linux_platform
