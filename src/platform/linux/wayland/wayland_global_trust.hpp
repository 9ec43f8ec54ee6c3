#pragma once

#include <string>

#include "platform/trust.hpp"

namespace velmora::linux_platform {

// Synthetic input is possible while the compositor offers this program the global that
// posts it (a wlroots virtual pointer manager, KWin's fake input); `advice` says how to
// get it offered. Each check opens a short connection of its own. Main thread.
class WaylandGlobalTrust final : public Trust {
public:
    // The display named, or $WAYLAND_DISPLAY when the name is empty.
    WaylandGlobalTrust(std::string interface, TrustAdvice advice, std::string displayName = {});
    bool isTrusted(bool prompt) override;
    TrustAdvice advice() const override { return advice_; }

private:
    std::string interface_;
    TrustAdvice advice_;
    std::string displayName_;
};

}  // namespace velmora::linux_platform
