/*
 * Lets one pointer call out at a time: add() hands back a call to send or queues it, and
 * answered() releases the next.
 */
#include "platform/linux/portal/portal_pointer_calls.hpp"

namespace velmora::linux_platform {

std::optional<PortalPointerCall> PortalPointerCalls::add(const PortalPointerCall& call) {
    if (!out_) {
        out_ = true;
        return call;
    }
    if (std::holds_alternative<PortalMotion>(call) && !waiting_.empty() &&
        std::holds_alternative<PortalMotion>(waiting_.back())) {
        // Press, move A, move B waits as press, move B; move A, press, move B keeps all three.
        waiting_.back() = call;
    } else {
        waiting_.push_back(call);
    }
    return std::nullopt;
}

std::optional<PortalPointerCall> PortalPointerCalls::answered() {
    if (waiting_.empty()) {
        out_ = false;
        return std::nullopt;
    }
    PortalPointerCall next = waiting_.front();
    waiting_.pop_front();
    return next;
}

void PortalPointerCalls::clear() {
    waiting_.clear();
    out_ = false;
}

}  // namespace velmora::linux_platform
