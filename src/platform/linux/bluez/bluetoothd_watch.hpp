#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/bluez/bluez_adapters.hpp"
#include "platform/linux/bluez/caller_gate.hpp"
#include "platform/peripheral.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {

class SystemBusLink;

// bluetoothd as far as the peripheral knows it: which connection owns org.bluez (the
// gate admits only that one), its adapters and the one in use, and from these the
// peripheral's state. Follows NameOwnerChanged, the ObjectManager's signals and the
// adapters' properties. Queue only.
class BluetoothdWatch {
public:
    struct Events {
        // Another bluetoothd, or none: it knows none of the old one's centrals or calls.
        std::function<void()> daemonChanged;
        // What the state is made of may have changed.
        std::function<void()> changed;
    };

    // `wantedAdapter` is the adapter= setting; `diagnose` says a line once per cause, for
    // the whole peripheral.
    BluetoothdWatch(SystemBusLink& bus, std::optional<std::string> wantedAdapter,
                    stderr_log::SaidOnce& diagnose, Events events);
    BluetoothdWatch(const BluetoothdWatch&) = delete;
    BluetoothdWatch& operator=(const BluetoothdWatch&) = delete;

    // On a new connection: nothing known; asks who owns org.bluez and follows it.
    void open(sdbus::IConnection& connection);
    // Before the connection goes: drops the matches and proxies on it.
    void close();
    // The bus went away: no bluetoothd, and that is known.
    void busLost();
    // The bus denies this user access to bluetoothd.
    void accessDenied();

    std::optional<ManagerState> state(std::optional<ManagerState> reported) const;
    // Follows the adapter in use; true when it changed (to another adapter, another
    // bluetoothd's, or none): nothing registered with the old one holds.
    bool followAdapter();

    CallerGate& gate() { return gate_; }
    bool fromBluez(const sdbus::Message& message) const;
    const BluezAdapters& adapters() const { return adapters_; }
    const std::optional<std::string>& adapterPath() const { return adapterPath_; }
    // The adapter in use, while there is one and the bus is up.
    sdbus::IProxy* adapter() { return adapter_.get(); }

private:
    void forgetDaemon();
    void onNameOwnerChanged(sdbus::Message& message);
    void onNameOwner(const std::optional<std::string>& owner);
    void onManagedObjects(const std::string& owner, const sdbus::Error* error, const BluezObjects& objects);
    void onObjectManagerSignal(sdbus::Message& message);
    void onAdapterPropertiesChanged(sdbus::Message& message);

    SystemBusLink& bus_;
    const std::optional<std::string> wantedAdapter_;
    stderr_log::SaidOnce& diagnose_;
    Events events_;

    std::vector<sdbus::Slot> matches_;
    std::unique_ptr<sdbus::IProxy> busDriver_;
    CallerGate gate_;  // holds the unique name that owns org.bluez
    bool ownerKnown_ = false;
    std::unique_ptr<sdbus::IProxy> root_;
    bool objectsKnown_ = false;
    bool objectsFailed_ = false;
    bool accessDenied_ = false;
    BluezAdapters adapters_;
    std::optional<std::string> adapterOwner_;
    std::optional<std::string> adapterPath_;
    std::unique_ptr<sdbus::IProxy> adapter_;
};

}  // namespace velmora::linux_platform
