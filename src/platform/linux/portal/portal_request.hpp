#pragma once

#include <string>
#include <string_view>

namespace velmora::linux_platform {

// The object path of the portal's Request for a call made with `handleToken` by the
// connection whose unique name is `uniqueName` (":1.42" gives "1_42"). Known before the
// call, so the Response can be watched before it can arrive.
std::string portalRequestPath(std::string_view uniqueName, std::string_view handleToken);

}  // namespace velmora::linux_platform
