#include "platform/linux/wayland/wayland_global_trust.hpp"

#include "platform/linux/wayland/wayland_connection.hpp"

namespace velmora::linux_platform {

WaylandGlobalTrust::WaylandGlobalTrust(std::string interface, TrustAdvice advice, std::string displayName)
    : interface_(std::move(interface)), advice_(std::move(advice)), displayName_(std::move(displayName)) {}

// Nothing here can prompt: the advice that start-up prints says what to do.
bool WaylandGlobalTrust::isTrusted(bool /*prompt*/) {
    const auto opened = WaylandConnection::open(displayName_, "the trust check");
    return opened.connection && opened.connection->offers(interface_);
}

}  // namespace velmora::linux_platform
