/*
 * Exports a D-Bus object at one fixed path whose properties describe a peripheral, and passes a
 * Release call on it to the callback given at construction. Properties and Release share one
 * CallerGate.
 */
#include "platform/linux/advertisement.hpp"

#include <utility>

#include "platform/linux/bluez_names.hpp"

namespace velmora::linux_platform {

Advertisement::Advertisement(sdbus::IConnection& connection, CallerGate& gate,
                             std::function<void()> released)
    : connection_(connection), gate_(gate), released_(std::move(released)) {}

Advertisement::~Advertisement() = default;

const std::string& Advertisement::path() {
    static const std::string path = "/org/velmora/advertisement0";
    return path;
}

void Advertisement::publish(const std::vector<std::string>& serviceUuids,
                            const std::string& localName) {
    object_.reset();  // the path must be free before it is exported again
    object_ = sdbus::createObject(connection_, path());
    registerGuardedProperty(*object_, gate_, bluez::kAdvertisement, "Type", "s",
                            std::string("peripheral"));
    registerGuardedProperty(*object_, gate_, bluez::kAdvertisement, "ServiceUUIDs", "as",
                            serviceUuids);
    registerGuardedProperty(*object_, gate_, bluez::kAdvertisement, "LocalName", "s", localName);
    // The handler captures this, so the Advertisement must outlive object_. The gate comes first:
    // if admit throws, released_ does not run. The reply goes out after released_ returns, and a
    // caller that asked for none gets none.
    object_->registerMethod(bluez::kAdvertisement, "Release", "", "", [this](sdbus::MethodCall call) {
        gate_.admit(call.getSender());
        released_();
        if (!call.doesntExpectReply()) call.createReply().send();
    });
    object_->finishRegistration();
}

}  // namespace velmora::linux_platform
