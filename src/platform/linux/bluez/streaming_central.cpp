/*
 * Decides by time which central holds the link and remembers who has written, so that a departure
 * is told once. write grants or refuses the link; after a refusal, dropped counts it and limits
 * the reports. unsubscribed and gone erase what they report.
 */
#include "platform/linux/bluez/streaming_central.hpp"

namespace velmora::linux_platform {

StreamingCentral::Write StreamingCentral::write(const std::string& central, double now) {
    // After a write at 10.0 another central is still dropped at 11.5 and takes over at 11.6.
    // Dropped writes do not extend the hold.
    if (streaming_ && *streaming_ != central && now - lastStreamWrite_ <= kHold) return Write::dropped;
    streaming_ = central;
    lastStreamWrite_ = now;
    return writers_.insert(central).second ? Write::firstFromCentral : Write::accepted;
}

std::optional<StreamingCentral::DropReport> StreamingCentral::dropped(double now) {
    ++droppedWrites_;
    if (lastDropReport_ && now - *lastDropReport_ < kReportInterval) return std::nullopt;
    DropReport report{droppedWrites_, streaming_.value_or(std::string())};
    droppedWrites_ = 0;
    lastDropReport_ = now;
    return report;
}

std::optional<StreamingCentral::Departure> StreamingCentral::unsubscribed() {
    if (!subscribed_ && writers_.empty()) return std::nullopt;
    Departure departure;
    if (streaming_) {
        departure.central = *streaming_;
    } else if (!writers_.empty()) {
        // The streamer has gone but others that wrote remain; the first in string order is named.
        departure.central = *writers_.begin();
    }
    forget();
    return departure;
}

bool StreamingCentral::gone(const std::string& central) {
    if (!writers_.erase(central)) return false;
    if (streaming_ == central) streaming_.reset();
    if (writers_.empty()) subscribed_ = false;
    return true;
}

void StreamingCentral::forget() {
    writers_.clear();
    streaming_.reset();
    subscribed_ = false;
}

}  // namespace velmora::linux_platform
