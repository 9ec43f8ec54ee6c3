#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/host_name.hpp"
#include "platform/input_events.hpp"
#include "platform/main_queue.hpp"
#include "platform/peripheral.hpp"
#include "platform/serial_queue.hpp"
#include "pointer/engine_listener.hpp"
#include "pointer/pointer_engine.hpp"
#include "pointer/pointer_settings.hpp"
#include "state/live.hpp"
#include "state/phase.hpp"
#include "watch/watch_info.hpp"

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

// The watch link: the peripheral's lifecycle, the write batches and their answers,
// packet dispatch, the watch description and the phase, feeding one PointerEngine.
// Built on the main thread; from then on every field is touched only on its serial
// queue, and Live only through publishToLive.
class Receiver final : public PeripheralDelegate, private EngineListener {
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
    // Main thread: whether anything shows the live figures (pointer, aim, rate). While
    // nothing does they stay on the queue, so that streaming wakes the main thread for
    // nothing; once shown again, the latest are handed over at once. Shown until told.
    void showFigures(bool shown);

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
    // The program is ending: a held drag is dropped, so no button stays down after it,
    // and the window system has taken the release before this returns.
    void releaseHeldButtons() {
        if (!engine_.dragging()) return;  // no wait on the window system for nothing
        engine_.releaseDrag(now(), std::nullopt);
        platform_.input.awaitPostsTaken();
    }

    // What the program's own surfaces may read on the queue (tests and the replay tool).
    Phase phase() const { return phase_; }
    const std::optional<WatchInfo>& watchInfo() const { return watchInfo_; }
    PointerEngine& engine() { return engine_; }
    const PointerEngine& engine() const { return engine_; }

private:
    // The latest pointer and aim the engine handed over, for Live once shown.
    struct PointerFigures {
        Point pointer;
        double aimLeft = 0;
        double aimUp = 0;
    };

    void startFrameTimer();
    void publishFigures();
    // After each fact: ticks that slept may have work again.
    void wakeFrames();
    void handleInfo(std::span<const std::uint8_t> json);
    double now() const { return platform_.clock.now(); }
    // An event line: starts on a fresh line below the status line.
    void logEvent(std::string_view text);

    void streamStarted() override;
    void watchLost() override;
    void grabbed() override;
    void dropped() override;
    void rateMeasured(std::int64_t samplesPerSecond) override;
    void pointerSampled(Point normalised, double aimLeft, double aimUp) override;
    void statusDue(Point posted, std::int64_t samplesPerSecond) override;

    Live& live_;
    ReceiverPlatform platform_;
    bool askedForLowLatency_ = false;
    Phase phase_ = Phase::waiting;
    std::optional<WatchInfo> watchInfo_;
    PointerEngine engine_;
    GridTimer* frameTimer_ = nullptr;
    std::optional<PointerFigures> pointerFigures_;
    std::optional<std::int64_t> rate_;
    bool figuresShown_ = true;
};

}  // namespace velmora
