/*
 * Ties the pinned flag to the defaults store and ends each toast after its time.
 */
#include "state/live.hpp"

namespace velmora {

Live::Live(MainQueue& mainQueue, DefaultsStore& defaults)
    : pinned(objectWillChange, defaults.boolValue(kPinnedKey),
             [&defaults](const bool& value) { defaults.setBool(kPinnedKey, value); }),
      mainQueue_(mainQueue) {}

// The waiting task holds this object's address, so it must not outlive it.
Live::~Live() { clearToast_.cancel(); }

void Live::showToast(Toast shown) {
    toast = shown;
    // Without this, a toast shown 1 s after another would vanish after 0.8 s, at the first one's
    // deadline.
    clearToast_.cancel();
    clearToast_ = mainQueue_.postAfter(kToastDuration, [this] { toast = std::nullopt; });
}

}  // namespace velmora
