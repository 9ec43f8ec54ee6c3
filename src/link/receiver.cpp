#include "link/receiver.hpp"

#include <string>

#include <utf8proc.h>

namespace velmora {

namespace {

constexpr std::size_t kAdvertisedNameClusters = 24;
constexpr const char* kFallbackName = "Mac";

}  // namespace

Receiver::Receiver(Live& live, PointerSettings settings, ReceiverPlatform platform)
    : live_(live), platform_(platform) {
    // The queue is serial, so the settings are adopted before the first link callback
    // and before the first tick.
    apply(settings);
    platform_.queue.post([this] { platform_.peripheral.start(*this); });
    platform_.queue.post([this] { startFrameTimer(); });
}

void Receiver::apply(PointerSettings settings) {
    platform_.queue.post([this, settings] { adopt(settings); });
}

void Receiver::adopt(const PointerSettings& settings) {
    settings_ = settings;
    for (OneEuroFilter* f : {&filterX_, &filterY_}) {
        f->minCutoff = settings.steady;
        f->beta = settings.quick;
    }
}

void Receiver::setPhase(Phase phase, std::optional<Toast> toast) {
    phase_ = phase;
    publishToLive([phase, toast](Live& live) {
        live.phase = phase;
        if (toast) live.showToast(*toast);
    });
}

void Receiver::logEvent(std::string_view text) {
    std::string line;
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
    platform_.peripheral.removeAllServices();
    platform_.peripheral.addService(service);
    platform_.peripheral.startAdvertising({kServiceUuid},
                                          advertisedName(platform_.hostName.localizedName()));
    platform_.console.write("Advertising. Open Sardune on your Apple Watch.\n");
}

void Receiver::centralUnsubscribed(const std::string& /*central*/) {
    releaseDrag(std::nullopt);
    watchInfo_.reset();
    publishToLive([](Live& live) { live.watch = std::nullopt; });
    if (phase_ == Phase::waiting) return;
    platform_.console.write("\nwatch disconnected\n");
    setPhase(Phase::idle, Toast::lost);
}

void Receiver::writeRequestsReceived(const std::vector<WriteRequest>& batch) {
    if (!askedForLowLatency_ && !batch.empty() && !batch.front().central.empty()) {
        askedForLowLatency_ = true;
        platform_.peripheral.requestLowLatency(batch.front().central);
    }
    if (batch.empty()) return;
    for (const auto& request : batch) {
        if (request.value) handlePacket(*request.value);
    }
    platform_.peripheral.respond(batch.front(), AttResult::success);
}

std::string Receiver::advertisedName(const std::optional<std::string>& hostName) {
    if (!hostName || hostName->empty()) return kFallbackName;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(hostName->data());
    const auto length = static_cast<utf8proc_ssize_t>(hostName->size());
    utf8proc_ssize_t offset = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t breakState = 0;
    std::size_t clusters = 0;
    while (offset < length) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t width = utf8proc_iterate(bytes + offset, length - offset, &codepoint);
        // A name that is not valid UTF-8 is cut before the first bad byte.
        if (width <= 0) break;
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codepoint, &breakState)) {
            if (clusters == kAdvertisedNameClusters) break;
            ++clusters;
        }
        previous = codepoint;
        offset += width;
    }
    if (offset == 0) return kFallbackName;
    return hostName->substr(0, static_cast<std::size_t>(offset));
}

}  // namespace velmora
