/*
 * Builds the object path of a portal Request by string work alone, with no call on the bus.
 */
#include "platform/linux/portal/portal_request.hpp"

#include <algorithm>

namespace velmora::linux_platform {

namespace {

// A path element may hold neither a colon nor a dot, so the leading colon goes and dots become
// underscores.
std::string senderPart(std::string_view uniqueName) {
    std::string part(uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName);
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

}  // namespace

std::string portalRequestPath(std::string_view uniqueName, std::string_view handleToken) {
    return "/org/freedesktop/portal/desktop/request/" + senderPart(uniqueName) + "/" + std::string(handleToken);
}

}  // namespace velmora::linux_platform
