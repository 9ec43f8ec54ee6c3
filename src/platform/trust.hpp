#pragma once

namespace velmora {

// Whether this process may post synthetic input. With prompt set, the platform may
// ask the user (or say how) to grant it.
class Trust {
public:
    virtual ~Trust() = default;
    virtual bool isTrusted(bool prompt) = 0;
};

}  // namespace velmora
