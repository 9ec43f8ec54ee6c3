#pragma once

#include <optional>
#include <string>

namespace velmora {

// The local name the peripheral advertises: the host name cut to its first 24
// user-perceived characters and to the whole characters that fit the 29 bytes of a
// scan response's name field, or "Linux" when the system knows no host name.
std::string advertisedName(const std::optional<std::string>& hostName);

}  // namespace velmora
