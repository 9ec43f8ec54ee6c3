#pragma once

#include <string>

#include "platform/trust.hpp"

namespace velmora::linux_platform {

// Synthetic input is possible when the X server offers XTEST; there is nothing to
// grant beyond that, so the advice names the server's missing extension. Each check
// opens a short connection of its own. Main thread.
class X11Trust final : public Trust {
public:
    // The display named, or $DISPLAY when the name is empty.
    explicit X11Trust(std::string displayName = {});
    bool isTrusted(bool prompt) override;
    TrustAdvice advice() const override;

private:
    std::string displayName_;
};

}  // namespace velmora::linux_platform
