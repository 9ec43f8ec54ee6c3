/*
 * Runs the link on one serial queue: main-thread calls post their work there, and results go back
 * through publishToLive. Once Bluetooth is on, the service is added and advertised; write batches
 * then feed handlePacket, whose effects reach the engine. A frame timer ticks the engine while it
 * has work and is woken after anything that may bring more.
 */
#include "link/receiver.hpp"

#include <string>
#include <utility>

#include "link/advertised_name.hpp"
#include "pointer/engine_constants.hpp"

namespace velmora {

Receiver::Receiver(Live& live, PointerSettings settings, ReceiverPlatform platform)
    : live_(live), platform_(platform), engine_(platform.input, *this) {
    // The queue is serial, so the settings are adopted before the first link callback
    // and before the first tick.
    apply(settings);
    // Queued jobs and the timer capture this, so the Receiver must outlive whatever the queue
    // still runs.
    platform_.queue.post([this] { platform_.peripheral.start(*this); });
    platform_.queue.post([this] { startFrameTimer(); });
}

void Receiver::apply(PointerSettings settings) {
    platform_.queue.post([this, settings] {
        engine_.adopt(settings);
        wakeFrames();
    });
}

void Receiver::showFigures(bool shown) {
    platform_.queue.post([this, shown] {
        // The flag is set before the replay, because pointerSampled and rateMeasured publish
        // nothing while it is false. Being told true twice replays nothing.
        const bool wasShown = std::exchange(figuresShown_, shown);
        if (shown && !wasShown) publishFigures();
    });
}

void Receiver::publishFigures() {
    // Goes back through the engine's own callbacks, which store the same values again and post
    // them; a figure not yet measured is skipped.
    if (pointerFigures_) pointerSampled(pointerFigures_->pointer, pointerFigures_->aimLeft, pointerFigures_->aimUp);
    if (rate_) rateMeasured(*rate_);
}

void Receiver::startFrameTimer() {
    frameTimer_ = &platform_.queue.startRepeatingTimer(engine::kTickInterval, engine::kTimerLeeway,
                                                       [this](std::int64_t slept) {
                                                           // The returned value tells the timer whether to go
                                                           // on ticking; after false it rests until wakeFrames.
                                                           engine_.tick(now(), slept);
                                                           return engine_.needsTicks(now());
                                                       });
}

void Receiver::wakeFrames() {
    // The settings job posted first by the constructor gets here before the timer exists.
    if (frameTimer_) frameTimer_->wake();
}

void Receiver::setPhase(Phase phase, std::optional<Toast> toast) {
    phase_ = phase;
    // The engine learns the phase before the wake, so the next tick already runs under it.
    engine_.setPhase(phase, now());
    wakeFrames();
    // Phase and toast travel in one job, so the toast never shows ahead of its phase.
    publishToLive([phase, toast](Live& live) {
        live.phase = phase;
        if (toast) live.showToast(*toast);
    });
}

void Receiver::logEvent(std::string_view text) {
    std::string line;
    // Two more for the line feeds on either side.
    line.reserve(text.size() + 2);
    line.append("\n").append(text).append("\n");
    platform_.console.write(line);
}

void Receiver::peripheralStateChanged(ManagerState state) {
    publishToLive([state](Live& live) { live.bluetooth = state; });
    if (state != ManagerState::poweredOn) {
        platform_.console.write("Bluetooth not ready (state " +
                                std::to_string(static_cast<int>(state)) +
                                "). Turn it on / allow access.\n");
        return;
    }
    ServiceDescription service{
        kServiceUuid,
        true,
        {
            {kPacketCharacteristicUuid, propertyWriteWithoutResponse | propertyWrite,
             permissionWriteable},
            {kNotifyCharacteristicUuid, propertyNotify, permissionReadable},
        }};
    // Cleared first, so that a second powered-on report does not add the service twice.
    platform_.peripheral.removeAllServices();
    platform_.peripheral.addService(service);
    platform_.peripheral.startAdvertising({kServiceUuid},
                                          advertisedName(platform_.hostName.localizedName()));
    platform_.console.write("Advertising. Open Sardune on your Apple Watch.\n");
}

void Receiver::centralUnsubscribed(const std::string& /*central*/) {
    // Comes before the phase check below, so a held drag is released whatever the phase.
    engine_.releaseDrag(now(), std::nullopt);
    // Forgetting the description makes the next one count as new, even from the same watch.
    watchInfo_.reset();
    publishToLive([](Live& live) { live.watch = std::nullopt; });
    // No stream has started yet, so there is no loss to report.
    if (phase_ == Phase::waiting) return;
    platform_.console.write("\nwatch disconnected\n");
    setPhase(Phase::idle, Toast::lost);
}

void Receiver::writeRequestsReceived(const std::vector<WriteRequest>& batch) {
    // Asked once; a batch whose first request names no central leaves the asking to a later one.
    if (!askedForLowLatency_ && !batch.empty() && !batch.front().central.empty()) {
        askedForLowLatency_ = true;
        platform_.peripheral.requestLowLatency(batch.front().central);
    }
    if (batch.empty()) return;
    for (const auto& request : batch) {
        if (request.value) handlePacket(*request.value);
    }
    // One wake serves the batch, after its packets have given the engine their work.
    wakeFrames();
    // The whole batch gets a single answer, through its first request.
    platform_.peripheral.respond(batch.front());
}

}  // namespace velmora
