/*
 * Turns each packet into calls on the engine, log lines, phase changes and updates to Live. Watch
 * descriptions branch off first, because their payload is JSON rather than the fixed layout; the
 * rest goes through Packet::parse, and what that rejects is dropped silently.
 */
#include "link/packet.hpp"
#include "link/receiver.hpp"
#include "watch/watch_models.hpp"

namespace velmora {

void Receiver::handlePacket(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && bytes[0] == static_cast<std::uint8_t>(PacketOpcode::info)) {
        handleInfo(bytes.subspan(1));
        return;
    }
    const auto packet = Packet::parse(bytes);
    if (!packet) return;

    switch (packet->opcode) {
        case PacketOpcode::aim:
            // Angles arrive in hundredths: a value of 1250 becomes 12.5.
            engine_.sample(now(), {packet->value / 100.0, packet->second / 100.0, packet->stamp});
            break;
        case PacketOpcode::click:
        case PacketOpcode::rightClick: {
            const bool right = packet->opcode == PacketOpcode::rightClick;
            logEvent(right ? "right click" : "click");
            // The sum is done on the main thread from the count Live holds by then, so two quick
            // clicks add two.
            publishToLive([](Live& live) { live.clicks = live.clicks + 1; });
            engine_.click(now(), right ? MouseButton::right : MouseButton::left, engine_.eventTime(packet->stamp));
            break;
        }
        case PacketOpcode::scroll:
            engine_.scroll(packet->value);
            break;
        case PacketOpcode::recenter:
            logEvent("centered");
            publishToLive([](Live& live) { live.showToast(Toast::centered); });
            break;
        case PacketOpcode::pause:
            if (packet->value != 0) {
                // The drag ends before the phase changes, so no button stays held through the
                // pause.
                engine_.releaseDrag(now(), std::nullopt);
                logEvent("paused");
                setPhase(Phase::paused, Toast::paused);
            } else {
                logEvent("resumed");
                setPhase(Phase::live, Toast::resumed);
            }
            break;
        case PacketOpcode::grab:
            if (packet->value != 0) {
                engine_.grab(now(), engine_.eventTime(packet->stamp));
            } else {
                engine_.releaseDrag(now(), engine_.eventTime(packet->stamp));
            }
            break;
        // Handled above and refused by parse; listed so that the switch names every opcode.
        case PacketOpcode::info:
            break;
    }
}

void Receiver::handleInfo(std::span<const std::uint8_t> json) {
    auto info = decodeWatchInfo(json);
    // A repeated description is neither logged nor published.
    if (!info || info == watchInfo_) return;
    // A new battery level alone updates Live without a log line; the first description or another
    // model gets one.
    if (!watchInfo_ || watchInfo_->model != info->model) {
        logEvent(modelName(info->model) + " (" + info->model + "), " + systemVersion(*info));
    }
    watchInfo_ = *info;
    publishToLive([info = *info](Live& live) { live.watch = info; });
}

}  // namespace velmora
