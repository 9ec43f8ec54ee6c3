#pragma once

#include <optional>

#include "platform/linux/portal/portal_streams.hpp"

namespace velmora::linux_platform {

// Where the pointer is in a portal session, for an event that no fresh aim places: where
// it was last moved to, unless the screen casts have shown it elsewhere since (moved by
// the user's own mouse). The casts tell whole pixels, so a sighting within a pixel of the
// point last moved to is that point.
class PortalPointerPlace {
public:
    void movedTo(const StreamPoint& at);
    void seenAt(const StreamPoint& at);
    // Nothing until either happened.
    std::optional<StreamPoint> where() const { return where_; }

private:
    std::optional<StreamPoint> moved_;
    std::optional<StreamPoint> where_;
};

}  // namespace velmora::linux_platform
