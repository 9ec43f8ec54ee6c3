#pragma once

#include <optional>
#include <string>

namespace velmora {

// The computer's name as the user knows it (the "pretty" name where there is one).
class HostName {
public:
    virtual ~HostName() = default;
    virtual std::optional<std::string> localizedName() const = 0;
};

}  // namespace velmora
