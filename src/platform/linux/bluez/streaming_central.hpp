#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace velmora::linux_platform {

// Which central may stream. The central that wrote last holds the link until 1.5 s after
// its last write; meanwhile writes from any other are dropped, and counted for a line on
// standard error at most once a second. Also which centrals wrote and have not gone
// since, and whether one subscribed. Times are seconds by the peripheral's clock; queue
// only.
class StreamingCentral {
public:
    enum class Write { accepted, firstFromCentral, dropped };
    struct DropReport {
        std::uint64_t writes;   // dropped since the last report
        std::string streamer;   // who held the link; empty for a central without a name
        friend bool operator==(const DropReport&, const DropReport&) = default;
    };
    struct Departure {
        std::string central;    // empty when none could be named
        friend bool operator==(const Departure&, const Departure&) = default;
    };

    static constexpr double kHold = 1.5;            // s after its last write
    static constexpr double kReportInterval = 1.0;  // s between lines about dropped writes

    // A write from `central` at `now`.
    Write write(const std::string& central, double now);
    // After a dropped write: what to report now, if a line is due.
    std::optional<DropReport> dropped(double now);

    void subscribed() { subscribed_ = true; }
    // The notify characteristic's StopNotify: who left, and everything forgotten; none
    // when nobody was there (a central that leaves unbonded brings both this and its
    // link's end, and only the first is its departure).
    std::optional<Departure> unsubscribed();
    // A central's link went down: whether it was one that wrote (then it is forgotten).
    bool gone(const std::string& central);
    // A daemon or a bus that knows none of them.
    void forget();

    const std::set<std::string>& writers() const { return writers_; }

private:
    std::set<std::string> writers_;  // delivered a write and not gone since
    bool subscribed_ = false;
    std::optional<std::string> streaming_;
    double lastStreamWrite_ = 0;
    std::uint64_t droppedWrites_ = 0;
    std::optional<double> lastDropReport_;
};

}  // namespace velmora::linux_platform
