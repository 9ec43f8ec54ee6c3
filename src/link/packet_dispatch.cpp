#include "link/packet.hpp"
#include "link/receiver.hpp"
#include "menu/watch_models.hpp"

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
            handleSample(packet->value / 100.0, packet->second / 100.0, packet->stamp);
            break;
        case PacketOpcode::click:
        case PacketOpcode::rightClick: {
            const bool right = packet->opcode == PacketOpcode::rightClick;
            logEvent(right ? "right click" : "click");
            publishToLive([](Live& live) { live.clicks = live.clicks + 1; });
            click(right ? MouseButton::right : MouseButton::left, eventTime(bytes));
            break;
        }
        case PacketOpcode::scroll:
            platform_.input.postScroll(packet->value);
            break;
        case PacketOpcode::recenter:
            logEvent("centered");
            publishToLive([](Live& live) { live.showToast(Toast::centered); });
            break;
        case PacketOpcode::pause:
            if (packet->value != 0) {
                releaseDrag(std::nullopt);
                logEvent("paused");
                setPhase(Phase::paused, Toast::paused);
            } else {
                logEvent("resumed");
                setPhase(Phase::live, Toast::resumed);
            }
            break;
        case PacketOpcode::grab:
            if (packet->value != 0) {
                grab(eventTime(bytes));
            } else {
                releaseDrag(eventTime(bytes));
            }
            break;
        case PacketOpcode::info:
            break;
    }
}

void Receiver::handleInfo(std::span<const std::uint8_t> json) {
    auto info = decodeWatchInfo(json);
    if (!info || info == watchInfo_) return;
    if (!watchInfo_ || watchInfo_->model != info->model) {
        logEvent(modelName(info->model) + " (" + info->model + "), watchOS " + info->os);
    }
    watchInfo_ = *info;
    publishToLive([info = *info](Live& live) { live.watch = info; });
}

}  // namespace velmora
