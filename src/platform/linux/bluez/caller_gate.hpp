#pragma once

#include <optional>
#include <string>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

namespace velmora::linux_platform {

// Admits calls on the objects we export on the system bus only from the connection
// that owns org.bluez now; any other client gets an error before anything happens.
// Runs on the receiver queue only.
class CallerGate {
public:
    void setOwner(std::optional<std::string> owner) { owner_ = std::move(owner); }
    const std::optional<std::string>& owner() const { return owner_; }

    // Throws sdbus::Error (org.bluez.Error.NotPermitted) unless `sender` is bluetoothd.
    // The first refusal is reported on standard error.
    void admit(const std::string& sender);

private:
    std::optional<std::string> owner_;
    bool refusalReported_ = false;
};

// Exports a read-only property that only bluetoothd may read. Get, GetAll and
// GetManagedObjects all build their reply through the getter, and a reply is addressed
// to its caller.
template <typename Value>
void registerGuardedProperty(sdbus::IObject& object, CallerGate& gate, const std::string& interface,
                             const std::string& name, const std::string& signature, Value value) {
    object.registerProperty(interface, name, signature,
                            [&gate, value = std::move(value)](sdbus::PropertyGetReply& reply) {
                                gate.admit(reply.getDestination());
                                reply << value;
                            });
}

}  // namespace velmora::linux_platform
