#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/watch_info.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/geometry.hpp"
#include "platform/host_name.hpp"
#include "platform/input_events.hpp"
#include "platform/main_queue.hpp"
#include "platform/peripheral.hpp"
#include "platform/serial_queue.hpp"
#include "pointer/one_euro_filter.hpp"
#include "pointer/pointer_history.hpp"
#include "pointer/pointer_settings.hpp"
#include "state/live.hpp"
#include "state/phase.hpp"

namespace velmora {

// The platform services the Receiver runs on.
struct ReceiverPlatform {
    SerialQueue& queue;
    MainQueue& mainQueue;
    Peripheral& peripheral;
    InputEvents& input;
    const Clock& clock;
    const HostName& hostName;
    Console& console;
};

// Sees each aim sample's projected point and the filtered target it became, with the
// time of the sample (the replay tool plots them). Called on the serial queue.
class SampleObserver {
public:
    virtual ~SampleObserver() = default;
    virtual void sampleFiltered(double time, Point projected, Point target) = 0;
};

// The watch link and the pointer engine. Built on the main thread; from then on every
// field is touched only on its serial queue, and Live only through publishToLive.
class Receiver final : public PeripheralDelegate {
public:
    static constexpr const char* kServiceUuid = "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01";
    static constexpr const char* kPacketCharacteristicUuid =
        "6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01";
    static constexpr const char* kNotifyCharacteristicUuid =
        "6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01";

    Receiver(Live& live, PointerSettings settings, ReceiverPlatform platform);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Main thread: hands new settings to the queue.
    void apply(PointerSettings settings);

    // Everything below runs on the serial queue.
    void peripheralStateChanged(ManagerState state) override;
    void centralUnsubscribed(const std::string& central) override;
    void writeRequestsReceived(const std::vector<WriteRequest>& batch) override;

    void setPhase(Phase phase, std::optional<Toast> toast = std::nullopt);
    template <class Change>
    void publishToLive(Change change) {
        platform_.mainQueue.post([&live = live_, change = std::move(change)] { change(live); });
    }

    void handlePacket(std::span<const std::uint8_t> packet);

    void handleSample(double aimLeft, double aimUp, std::optional<std::uint16_t> stamp);
    std::optional<double> eventTime(std::span<const std::uint8_t> packet) const;

    void startFrameTimer();
    void tick(double glide);
    std::span<const Rect> activeDisplays();
    Rect nearestDisplay(Point point);

    Point pointerLocation(std::optional<double> moment);
    void click(MouseButton button, std::optional<double> moment);
    void grab(std::optional<double> moment);
    void releaseDrag(std::optional<double> moment);

    // What the program's own surfaces may read on the queue (tests and the replay tool).
    Phase phase() const { return phase_; }
    const std::optional<WatchInfo>& watchInfo() const { return watchInfo_; }
    const PointerSettings& settings() const { return settings_; }
    std::optional<Point> target() const { return target_; }
    Point shown() const { return shown_; }
    bool dragging() const { return dragging_; }
    const OneEuroFilter& filterX() const { return filterX_; }
    const OneEuroFilter& filterY() const { return filterY_; }

    const PointerHistory& history() const { return history_; }

    // On the serial queue, or before it runs. None by default.
    void setSampleObserver(SampleObserver* observer) { sampleObserver_ = observer; }

private:
    void adopt(const PointerSettings& settings);
    void handleInfo(std::span<const std::uint8_t> json);
    void postMoveOrDrag(Point at);
    // An event line: starts on a fresh line below the status line.
    void logEvent(std::string_view text);

    Live& live_;
    ReceiverPlatform platform_;
    bool askedForLowLatency_ = false;
    Phase phase_ = Phase::waiting;
    std::optional<WatchInfo> watchInfo_;

    OneEuroFilter filterX_;
    OneEuroFilter filterY_;
    std::optional<Point> target_;
    Point shown_{};
    double lastSample_ = 0;
    std::optional<std::uint16_t> lastWatchMs_;
    double watchClock_ = 0;
    std::optional<double> clockOffset_;
    double aimLeft_ = 0;
    double aimUp_ = 0;
    double lastLog_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t samplesThisSecond_ = 0;
    std::int64_t rate_ = 0;
    Rect mainDisplayOnly_{};
    PointerHistory history_;
    bool dragging_ = false;
    PointerSettings settings_{};
    SampleObserver* sampleObserver_ = nullptr;
};

}  // namespace velmora
