#include "platform/linux/bluez/advertisement.hpp"

#include <utility>

#include "platform/linux/bluez/bluez_names.hpp"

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
    // bluetoothd sets "LE General Discoverable" only while the adapter itself is
    // discoverable, which it seldom is; without the flag, centrals that run the general
    // discovery procedure never list us. This overrides the adapter's setting.
    registerGuardedProperty(*object_, gate_, bluez::kAdvertisement, "Discoverable", "b", true);
    object_->registerMethod(bluez::kAdvertisement, "Release", "", "", [this](sdbus::MethodCall call) {
        gate_.admit(call.getSender());
        released_();
        if (!call.doesntExpectReply()) call.createReply().send();
    });
    object_->finishRegistration();
}

}  // namespace velmora::linux_platform
