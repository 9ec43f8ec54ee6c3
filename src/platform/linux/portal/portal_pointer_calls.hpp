#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "platform/linux/portal/portal_streams.hpp"

namespace velmora::linux_platform {

struct PortalMotion {
    StreamPoint at;
    friend bool operator==(const PortalMotion&, const PortalMotion&) = default;
};
struct PortalButton {
    std::int32_t code = 0;  // BTN_LEFT, BTN_RIGHT
    bool pressed = false;
    friend bool operator==(const PortalButton&, const PortalButton&) = default;
};
struct PortalWheel {
    std::int32_t stepsUp = 0;
    friend bool operator==(const PortalWheel&, const PortalWheel&) = default;
};
using PortalPointerCall = std::variant<PortalMotion, PortalButton, PortalWheel>;

// The portal handles calls in parallel and may pass them on out of order, so a press and
// its release could swap: each pointer call goes out only once the previous one has been
// answered. While one is out, a newer motion replaces a waiting older one that nothing
// follows; buttons and wheel steps keep their place and are never dropped.
class PortalPointerCalls {
public:
    // The call to send now, if nothing is out; otherwise it waits its turn.
    std::optional<PortalPointerCall> add(const PortalPointerCall& call);
    // The call out was answered (or failed): the next one to send, if any.
    std::optional<PortalPointerCall> answered();
    // A new session: nothing waits and nothing is out.
    void clear();

private:
    std::deque<PortalPointerCall> waiting_;
    bool out_ = false;
};

}  // namespace velmora::linux_platform
