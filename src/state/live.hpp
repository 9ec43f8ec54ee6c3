#pragma once

#include <cstdint>
#include <optional>

#include "watch/watch_info.hpp"
#include "platform/cancel_token.hpp"
#include "platform/defaults_store.hpp"
#include "platform/geometry.hpp"
#include "platform/main_queue.hpp"
#include "platform/peripheral.hpp"
#include "state/pairing.hpp"
#include "state/phase.hpp"
#include "state/published.hpp"
#include "state/signal.hpp"

namespace velmora {

// The observable state that the link and the engine write and the surfaces read.
// Main thread only; other contexts change it through Receiver::publishToLive.
class Live {
public:
    static constexpr double kToastDuration = 1.8;  // s
    static constexpr const char* kPinnedKey = "pinned";

    Live(MainQueue& mainQueue, DefaultsStore& defaults);
    ~Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    // Fires before any published field changes.
    Signal<> objectWillChange;

    Published<Phase> phase{objectWillChange, Phase::waiting};
    Published<std::optional<Toast>> toast{objectWillChange, std::nullopt};
    Published<bool> hovered{objectWillChange, false};
    Published<Point> pointer{objectWillChange, {0.5, 0.5}};
    Published<double> aimLeft{objectWillChange, 0};
    Published<double> aimUp{objectWillChange, 0};
    Published<std::int64_t> rate{objectWillChange, 0};
    Published<std::int64_t> clicks{objectWillChange, 0};
    Published<std::optional<WatchInfo>> watch{objectWillChange, std::nullopt};
    // The Bluetooth state last reported; none before the first report.
    Published<std::optional<ManagerState>> bluetooth{objectWillChange, std::nullopt};
    // The pairing the user is asked about now, and why the last one came to nothing
    // (kept until the next request, or until a watch streams).
    Published<std::optional<PairingQuestion>> pairing{objectWillChange, std::nullopt};
    Published<std::optional<PairingNote>> pairingNote{objectWillChange, std::nullopt};
    // Stored in the defaults at every write.
    Published<bool> pinned;

    // Shows the toast now and clears it kToastDuration after the latest call.
    void showToast(Toast toast);

private:
    MainQueue& mainQueue_;
    CancelToken clearToast_;
};

}  // namespace velmora
