#pragma once

#include "platform/linux/portal/portal_remote_desktop.hpp"
#include "platform/trust.hpp"

namespace velmora::linux_platform {

// The portal's grant of remote interaction: asking with a prompt shows the desktop's
// dialog again when the grant was refused or ended. Main thread.
class PortalTrust final : public Trust {
public:
    explicit PortalTrust(PortalRemoteDesktop& session) : session_(session) {}
    bool isTrusted(bool prompt) override;
    TrustAdvice advice() const override;

private:
    PortalRemoteDesktop& session_;
};

}  // namespace velmora::linux_platform
