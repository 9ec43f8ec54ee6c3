/*
 * Builds the tree of D-Bus objects that describes the GATT services and turns calls on it into
 * GattEvents. addService creates an object for the service and one for each characteristic, and
 * keeps them in services_; an object stays exported only as long as it is held there. The handlers
 * refer to the gate and the events, and a call passes the first before it reaches the second, so
 * both must outlive this application.
 */
#include "platform/linux/bluez/gatt_application.hpp"

#include <utility>

#include "platform/linux/bluez/bluez_names.hpp"

namespace velmora::linux_platform {

std::vector<std::string> bluezFlags(std::uint8_t properties, bool secure) {
    std::vector<std::string> flags;
    if (properties & propertyRead) flags.emplace_back("read");
    if (properties & propertyWriteWithoutResponse) flags.emplace_back("write-without-response");
    if (properties & propertyWrite) flags.emplace_back("write");
    // Joins the plain flags instead of replacing them: propertyWrite with secure gives "write" and
    // "encrypt-write".
    if (secure && (properties & (propertyWrite | propertyWriteWithoutResponse)))
        flags.emplace_back("encrypt-write");
    // The subscription write always expects a response, so a central that has not
    // paired is told "insufficient encryption" there and pairs; an unencrypted write
    // without response would only be dropped without a word.
    if (properties & propertyNotify) flags.emplace_back(secure ? "encrypt-notify" : "notify");
    return flags;
}

namespace {

void replyIfExpected(const sdbus::MethodCall& call) {
    // Handlers in the plain form get no automatic reply from sdbus-c++, so the answer is sent
    // here, unless the caller marked the call as expecting none.
    if (!call.doesntExpectReply()) call.createReply().send();
}

}  // namespace

GattApplication::GattApplication(sdbus::IConnection& connection, CallerGate& gate,
                                 GattEvents& events, bool secure)
    : connection_(connection), gate_(gate), events_(events), secure_(secure),
      root_(sdbus::createObject(connection, path())) {
    // GetManagedObjects on the root is how bluetoothd finds the services and characteristics below
    // it.
    root_->addObjectManager();
}

GattApplication::~GattApplication() = default;

const std::string& GattApplication::path() {
    static const std::string root = "/org/velmora/gatt";
    return root;
}

void GattApplication::addService(const ServiceDescription& description) {
    ExportedService exported;
    // Numbered by how many are held, so the first service is /org/velmora/gatt/service0 and its
    // second characteristic ends in service0/char1. Services are removed only all together, so a
    // number is not reused while its path is still taken.
    const std::string servicePath = path() + "/service" + std::to_string(services_.size());
    exported.service = sdbus::createObject(connection_, servicePath);
    registerGuardedProperty(*exported.service, gate_, bluez::kGattService, "UUID", "s",
                            description.uuid);
    registerGuardedProperty(*exported.service, gate_, bluez::kGattService, "Primary", "b",
                            description.primary);
    // Puts the interface on the bus as declared so far, so the properties have to be registered
    // before it.
    exported.service->finishRegistration();

    for (const auto& characteristic : description.characteristics) {
        const std::string characteristicPath =
            servicePath + "/char" + std::to_string(exported.characteristics.size());
        exported.characteristics.push_back(
            exportCharacteristic(characteristicPath, servicePath, characteristic));
    }
    services_.push_back(std::move(exported));
}

void GattApplication::removeAllServices() { services_.clear(); }

std::unique_ptr<sdbus::IObject> GattApplication::exportCharacteristic(
    const std::string& characteristicPath, const std::string& servicePath,
    const CharacteristicDescription& description) {
    auto object = sdbus::createObject(connection_, characteristicPath);
    const char* interface = bluez::kGattCharacteristic;
    registerGuardedProperty(*object, gate_, interface, "UUID", "s", description.uuid);
    // Wrapped as an ObjectPath because the value's type must match the signature "o"; a plain
    // string would be written as "s".
    registerGuardedProperty(*object, gate_, interface, "Service", "o",
                            sdbus::ObjectPath(servicePath));
    registerGuardedProperty(*object, gate_, interface, "Flags", "as",
                            bluezFlags(description.properties, secure_));

    if (description.properties & (propertyWrite | propertyWriteWithoutResponse)) {
        // The plain form: with write-without-response every write arrives as a call that
        // expects no reply, and the convenience handlers would always send one.
        object->registerMethod(interface, "WriteValue", "aya{sv}", "",
                               [this](sdbus::MethodCall call) {
                                   // A refusal leaves the handler as an exception, which sdbus-c++
                                   // returns to the caller as a D-Bus error, so the event below is
                                   // not raised.
                                   gate_.admit(call.getSender());
                                   events_.writeValue(std::move(call));
                               });
    }
    if (description.properties & propertyNotify) {
        object->registerMethod(interface, "StartNotify", "", "", [this](sdbus::MethodCall call) {
            gate_.admit(call.getSender());
            events_.startNotify();
            replyIfExpected(call);
        });
        object->registerMethod(interface, "StopNotify", "", "", [this](sdbus::MethodCall call) {
            gate_.admit(call.getSender());
            events_.stopNotify();
            replyIfExpected(call);
        });
    }
    object->finishRegistration();
    return object;
}

}  // namespace velmora::linux_platform
