/*
 * Answers the trust question by opening a Wayland connection to the stored display and asking it
 * for one global, afresh on every call.
 */
#include "platform/linux/wayland_global_trust.hpp"

#include <cstdio>

#include "platform/linux/wayland_connection.hpp"

namespace velmora::linux_platform {

WaylandGlobalTrust::WaylandGlobalTrust(std::string interface, std::string howToGrant,
                                       std::string displayName)
    : interface_(std::move(interface)),
      howToGrant_(std::move(howToGrant)),
      displayName_(std::move(displayName)) {}

bool WaylandGlobalTrust::isTrusted(bool prompt) {
    const auto opened = WaylandConnection::open(displayName_, "the trust check");
    // A connection that fails to open counts as untrusted, just like a missing global.
    const bool trusted = opened.connection && opened.connection->offers(interface_);
    if (!trusted && prompt) std::fprintf(stderr, "velmora: %s\n", howToGrant_.c_str());
    return trusted;
}

}  // namespace velmora::linux_platform
