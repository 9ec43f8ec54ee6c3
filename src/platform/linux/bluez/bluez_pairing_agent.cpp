/*
 * Answers bluetoothd's pairing calls and turns them into questions for a PairingDelegate. start
 * opens a connection, exports the agent object and follows the owner of org.bluez, registering
 * with each new one. A confirmation is kept in `pending` together with its method call while the
 * device's alias is looked up, and the reply goes out when answer brings the same id. Cancel,
 * Release, a new bluetoothd or a lost bus empties that single slot, after which a late lookup or
 * answer finds no matching id and does nothing.
 */
#include "platform/linux/bluez/bluez_pairing_agent.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/bus_names.hpp"
#include "platform/linux/bluez/bluez_names.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/failure_report.hpp"
#include "platform/linux/base/queue_bus_source.hpp"
#include "platform/linux/bluez/caller_gate.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

constexpr char kAgent[] = "org.bluez.Agent1";
constexpr char kAgentManager[] = "org.bluez.AgentManager1";
constexpr char kAgentManagerPath[] = "/org/bluez";
// The object is exported at this path and RegisterAgent names it, so both must use the same
// constant.
constexpr char kAgentPath[] = "/org/velmora/agent";
// Tells bluetoothd that we can show a number and take a yes or no, but not have one typed;
// refuseEntry turns such requests down.
constexpr char kCapability[] = "DisplayYesNo";
// The errors the Agent1 API names for a refusal, and for a request that ran out of time.
constexpr char kRejected[] = "org.bluez.Error.Rejected";
constexpr char kCanceled[] = "org.bluez.Error.Canceled";
constexpr char kWhere[] = "velmora: pairing agent";

// bluetoothd's device paths end in dev_AA_BB_CC_DD_EE_FF.
std::string addressOf(const std::string& device) {
    // "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" gives "AA:BB:CC:DD:EE:FF".
    const auto slash = device.rfind('/');
    std::string tail = device.substr(slash == std::string::npos ? 0 : slash + 1);
    if (tail.starts_with("dev_")) tail.erase(0, 4);
    for (char& c : tail) {
        if (c == '_') c = ':';
    }
    return tail;
}

// A device names itself: what it sends is shown on one line, without control characters.
std::string shownName(const std::string& alias, const std::string& device) {
    std::string name;
    // Bytes from 0x80 up are kept, so UTF-8 names survive; the cast stops them from comparing as
    // negative. "\tMy\nWatch " becomes "My Watch" once the ends are trimmed.
    for (const char c : alias) name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    const auto first = name.find_first_not_of(' ');
    // An empty alias, or one made only of spaces and control characters, would show as nothing, so
    // the address stands in.
    if (first == std::string::npos) return addressOf(device);
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace

struct BluezPairingAgent::Impl {
    explicit Impl(EventLoopQueue& loop) : queue(loop) {}

    void start(PairingDelegate& receiver);
    void stop(const std::string& why);
    void exportAgent();
    void onNameOwner(const std::optional<std::string>& owner);
    void registerAgent();

    // Agent1's methods; each admits bluetoothd alone.
    void confirm(sdbus::MethodCall call, bool withPasskey);
    void showCode(sdbus::MethodCall call, bool passkey);
    void refuseEntry(sdbus::MethodCall call);
    void refuseService(sdbus::MethodCall call);
    void cancel(sdbus::MethodCall call);
    void release(sdbus::MethodCall call);

    void answer(std::uint64_t id, PairingAnswer answer);
    // The device's name, then `then` with it; the address when it has none.
    void withName(const std::string& device, std::function<void(const std::string&)> then);
    void forgetPending();
    void say(const std::string& line) { stderr_log::say(line); }

    EventLoopQueue& queue;
    // Null until start; forgetPending checks for that.
    PairingDelegate* delegate = nullptr;
    std::unique_ptr<sdbus::IConnection> connection;
    // Declared after the connection: the proxies it retires go first.
    std::optional<QueueBusSource> source;
    // Set once and never cleared, so the loss is reported a single time.
    bool stopped = false;
    // This and the members below refer to the connection; members are destroyed in reverse order,
    // so they go before it.
    std::unique_ptr<sdbus::IObject> object;
    sdbus::Slot ownerMatch;
    std::unique_ptr<sdbus::IProxy> busDriver;
    CallerGate gate;
    // Set while RegisterAgent has been sent to the gate's owner; onNameOwner reads it as "already
    // registered".
    std::unique_ptr<sdbus::IProxy> manager;
    // Owns the proxy of each alias lookup, since destroying a proxy drops the calls still waiting
    // on it.
    std::vector<std::unique_ptr<sdbus::IProxy>> lookups;

    // The one request bluetoothd has pending with us; its reply waits for the answer.
    struct Pending {
        std::uint64_t id = 0;
        std::string device;  // the shown name, once known
        std::optional<sdbus::MethodCall> call;  // none for a code that is only shown
    };
    // Three cases: empty; a question, with a call to answer; or a shown code, without one.
    std::optional<Pending> pending;
    // Raised before each use, so ids start at 1 and a stale one cannot match a newer request.
    std::uint64_t lastId = 0;
    std::set<std::string> refusedServices;  // device and UUID, said once each
};

// If the connection cannot be made, the agent stays idle and answer finds nothing pending. A
// failure after that goes through stop, which uses `source`, so `source` is set before anything is
// exported.
void BluezPairingAgent::Impl::start(PairingDelegate& receiver) {
    delegate = &receiver;
    try {
        connection = sdbus::createSystemBusConnection();
    } catch (const sdbus::Error& e) {
        say("cannot reach the system bus for pairing (" + e.getMessage() +
            "); pair the watch in your desktop's Bluetooth settings");
        return;
    }
    source.emplace(queue, 1, QueueBusSource::Hooks{{}, {}, [this](const std::string& why) { stop(why); }});
    source->serve(connection.get());
    try {
        exportAgent();
    } catch (const sdbus::Error& e) {
        stop(e.getMessage());
    }
}

// A lost bus takes the registration with it; the peripheral says so and comes back on
// its own, the agent stays away until the program starts again.
void BluezPairingAgent::Impl::stop(const std::string& why) {
    // Both the source's hook and a failed export lead here.
    if (stopped) return;
    stopped = true;
    // The connection object itself is kept, because the exported object, the match and the proxies
    // still refer to it.
    source->serve(nullptr);
    say("the pairing agent lost the system bus (" + why +
        "); until Velmora starts again, pair the watch in your desktop's Bluetooth settings");
    forgetPending();
}

void BluezPairingAgent::Impl::exportAgent() {
    object = sdbus::createObject(*connection, kAgentPath);
    using Handler = std::function<void(sdbus::MethodCall)>;
    // Every Agent1 method is registered through this wrapper, so none can skip the gate. The
    // signatures are D-Bus type codes: o an object path, s a string, u a 32-bit and q a 16-bit
    // unsigned number; the handlers must read the arguments in that order.
    const auto method = [this](const char* name, const char* in, const char* out, Handler handler) {
        object->registerMethod(kAgent, name, in, out, [this, handler = std::move(handler)](sdbus::MethodCall call) {
            // The sender has to be read before the call is moved into the handler.
            gate.admit(call.getSender());
            handler(std::move(call));
        });
    };
    method("Release", "", "", [this](sdbus::MethodCall call) { release(std::move(call)); });
    method("RequestPinCode", "o", "s", [this](sdbus::MethodCall call) { refuseEntry(std::move(call)); });
    method("RequestPasskey", "o", "u", [this](sdbus::MethodCall call) { refuseEntry(std::move(call)); });
    method("AuthorizeService", "os", "", [this](sdbus::MethodCall call) { refuseService(std::move(call)); });
    method("Cancel", "", "", [this](sdbus::MethodCall call) { cancel(std::move(call)); });
    method("DisplayPinCode", "os", "", [this](sdbus::MethodCall call) { showCode(std::move(call), false); });
    method("DisplayPasskey", "ouq", "", [this](sdbus::MethodCall call) { showCode(std::move(call), true); });
    method("RequestConfirmation", "ou", "", [this](sdbus::MethodCall call) { confirm(std::move(call), true); });
    // This request carries a device and no number, hence false: confirm must not try to read a
    // passkey from it.
    method("RequestAuthorization", "o", "", [this](sdbus::MethodCall call) { confirm(std::move(call), false); });
    // The methods can be called only once registration is finished, which has to come before
    // RegisterAgent makes bluetoothd use them.
    object->finishRegistration();

    // Installed before asking for the owner, so no change can fall between the two.
    ownerMatch = connection->addMatch(bluez::kOwnerChangedRule, [this](sdbus::Message& message) {
        runGuarded(kWhere, [&] {
            if (message.getSender() != dbus::kBusDriver) return;
            std::string name;
            std::string oldOwner;
            std::string newOwner;
            message >> name >> oldOwner >> newOwner;
            // An empty new owner is how the bus says that the name now belongs to nobody.
            if (name == bluez::kService) onNameOwner(newOwner.empty() ? std::nullopt : std::optional(newOwner));
        });
    });
    busDriver = sdbus::createProxy(*connection, dbus::kBusDriver, dbus::kBusDriverPath);
    // An error here means that nobody owns org.bluez yet; the match above then reports the owner
    // when one appears.
    busDriver->callMethodAsync("GetNameOwner")
        .onInterface(dbus::kBusDriver)
        .withArguments(std::string(bluez::kService))
        .uponReplyInvoke([this](const sdbus::Error* error, std::string owner) {
            runGuarded(kWhere, [&] { onNameOwner(error ? std::nullopt : std::optional(owner)); });
        });
}

// Each bluetoothd keeps its own agents: a new one is registered with afresh.
void BluezPairingAgent::Impl::onNameOwner(const std::optional<std::string>& owner) {
    // The signal and the GetNameOwner reply can both report the same owner; the second report must
    // not register again. After Release there is no manager, so a repeated owner does register.
    if (owner == gate.owner() && manager) return;
    // Set before registerAgent, which takes the address of its proxy from the gate.
    gate.setOwner(owner);
    forgetPending();
    source->retire(std::move(manager));
    if (owner) registerAgent();
}

void BluezPairingAgent::Impl::registerAgent() {
    // Addressed to the unique name rather than org.bluez, so the call reaches the very bluetoothd
    // that the gate admits. Needs an owner in the gate.
    manager = sdbus::createProxy(*connection, *gate.owner(), kAgentManagerPath);
    manager->callMethodAsync("RegisterAgent")
        .onInterface(kAgentManager)
        .withArguments(sdbus::ObjectPath(kAgentPath), std::string(kCapability))
        .uponReplyInvoke([this](const sdbus::Error* error) {
            // A refusal is only reported: `manager` stays set, so the same bluetoothd is not asked
            // again until it sends Release.
            if (error)
                say("bluetoothd refused Velmora's pairing agent (" + error->getName() + ": " +
                    error->getMessage() + "); pair the watch in your desktop's Bluetooth settings");
        });
}

// `then` runs later, when the reply arrives, and by that time the request may be gone; callers
// that depend on `pending` compare the id first. Needs an owner in the gate, which holds for calls
// that bluetoothd made.
void BluezPairingAgent::Impl::withName(const std::string& device, std::function<void(const std::string&)> then) {
    auto proxy = sdbus::createProxy(*connection, *gate.owner(), device);
    proxy->callMethodAsync("Get")
        .onInterface(dbus::kProperties)
        .withArguments(std::string(bluez::kDevice), std::string("Alias"))
        .uponReplyInvoke([device, then = std::move(then)](const sdbus::Error* error, sdbus::Variant alias) {
            // Stays empty on an error or an alias of another type, and shownName then falls back
            // to the address.
            std::string name;
            if (!error && alias.containsValueOfType<std::string>()) name = alias.get<std::string>();
            runGuarded(kWhere, [&] { then(shownName(name, device)); });
        });
    lookups.push_back(std::move(proxy));
}

void BluezPairingAgent::Impl::confirm(sdbus::MethodCall call, bool withPasskey) {
    sdbus::ObjectPath device;
    std::optional<std::uint32_t> passkey;
    call >> device;
    if (withPasskey) {
        std::uint32_t number = 0;
        call >> number;
        passkey = number;
    }
    // bluetoothd asks one thing at a time; anything more is not waited on. A code shown
    // earlier has no end that bluetoothd tells when its pairing succeeds: it gives way.
    if (pending && pending->call) {
        // The newcomer is turned down at once and the question already before the user stays as it
        // is.
        call.createErrorReply(sdbus::Error(kRejected, "Another pairing is waiting for the user")).send();
        return;
    }
    const std::uint64_t id = ++lastId;
    // Stored before the lookup starts, so that a Cancel arriving meanwhile finds it. Replacing a
    // shown code also outdates that code's own lookup, through the new id.
    pending = Pending{id, {}, std::move(call)};
    withName(device, [this, id, passkey](const std::string& name) {
        // If request 4 was cancelled and 5 has taken its place, the name for 4 arrives, sees id 5
        // and is ignored.
        if (!pending || pending->id != id) return;
        pending->device = name;
        // The delegate learns the id only here, so the device's name is already stored by the time
        // an answer can come back. Without a passkey this is a plain authorisation.
        delegate->pairingRequested({id, name, passkey});
    });
}

void BluezPairingAgent::Impl::showCode(sdbus::MethodCall call, bool passkey) {
    sdbus::ObjectPath device;
    std::string code;
    bool first = true;
    call >> device;
    if (passkey) {
        std::uint32_t number = 0;
        std::uint16_t entered = 0;
        call >> number >> entered;
        char digits[16];
        // Passkeys have six digits: 1234 must be shown as "001234" to match the device.
        std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(number));
        code = digits;
        // Called again at every key typed on the device; the code stays as it was.
        first = entered == 0;
    } else {
        call >> code;
    }
    // Showing a code needs no decision, so the reply goes out at once, also for the repeated calls
    // that are ignored below.
    if (!call.doesntExpectReply()) call.createReply().send();
    // A code never displaces a question that still holds a call to answer.
    if (!first || (pending && pending->call)) return;
    const std::uint64_t id = ++lastId;
    // Kept without a call: Cancel can then withdraw the code, while answer passes it over.
    pending = Pending{id, {}, std::nullopt};
    withName(device, [this, id, code](const std::string& name) {
        if (!pending || pending->id != id) return;
        pending->device = name;
        delegate->codeShown(name, code);
    });
}

void BluezPairingAgent::Impl::refuseEntry(sdbus::MethodCall call) {
    sdbus::ObjectPath device;
    call >> device;
    // Sent before the name lookup, so bluetoothd does not wait for it. An error carries no return
    // value, so one handler serves both the PIN and the passkey request. `pending` is not touched.
    call.createErrorReply(sdbus::Error(kRejected, "Velmora cannot enter a PIN or passkey")).send();
    withName(device, [this](const std::string& name) {
        say("refused pairing with " + name +
            ": it asks for a PIN or passkey to be typed here, which Velmora cannot do; pair it in your "
            "desktop's Bluetooth settings");
        delegate->pairingRefused(name);
    });
}

// Other profiles' connections are for the desktop's agent to allow; without one,
// bluetoothd would refuse them too.
void BluezPairingAgent::Impl::refuseService(sdbus::MethodCall call) {
    sdbus::ObjectPath device;
    std::string uuid;
    call >> device >> uuid;
    call.createErrorReply(sdbus::Error(kRejected, "Velmora's agent only pairs")).send();
    // Only the line is held back for a repeated device and UUID; the refusal above is sent each
    // time.
    if (!refusedServices.insert(std::string(device) + " " + uuid).second) return;
    say("refused " + addressOf(device) + " the service " + uuid +
        ": Velmora's pairing agent only pairs; allow it in your desktop's Bluetooth settings");
}

void BluezPairingAgent::Impl::cancel(sdbus::MethodCall call) {
    if (!call.doesntExpectReply()) call.createReply().send();
    if (!pending) return;
    // bluetoothd has given up on its call: the deferred reply is never sent.
    const bool asked = pending->call.has_value();
    // Empty when the alias lookup has not come back yet.
    const std::string device = pending->device;
    // Cleared before the delegate is told, so that an answer given late finds nothing.
    pending.reset();
    if (asked)
        say("pairing with " + (device.empty() ? std::string("a device") : device) +
            " was cancelled before it was answered (the device gave up, or the link went); to pair, "
            "connect from the watch again");
    delegate->pairingCancelled();
}

void BluezPairingAgent::Impl::release(sdbus::MethodCall call) {
    if (!call.doesntExpectReply()) call.createReply().send();
    // The owner stays in the gate, since bluetoothd itself is still running; only the request and
    // the registration end.
    forgetPending();
    source->retire(std::move(manager));
}

void BluezPairingAgent::Impl::answer(std::uint64_t id, PairingAnswer given) {
    // Ignores an answer to a request that was cancelled or replaced, and one for a code that was
    // only shown.
    if (!pending || pending->id != id || !pending->call) return;
    const sdbus::MethodCall call = std::move(*pending->call);
    const std::string device = pending->device;
    // The slot is freed before sending, so a reply that fails to go out does not block the next
    // pairing.
    pending.reset();
    switch (given) {
        case PairingAnswer::pair:
            // An empty reply is the consent for both RequestConfirmation and RequestAuthorization.
            call.createReply().send();
            break;
        case PairingAnswer::refuse:
            call.createErrorReply(sdbus::Error(kRejected, "The user chose Don't Pair")).send();
            say("refused pairing with " + device +
                ": Don't Pair was chosen; to pair, connect from the watch again and choose Pair");
            break;
        case PairingAnswer::noAnswer:
            call.createErrorReply(sdbus::Error(kCanceled, "Nobody answered")).send();
            say("refused pairing with " + device +
                ": nobody answered in time; to pair, connect from the watch again and choose Pair in "
                "Velmora's menu");
            break;
    }
}

// Whatever bluetoothd asked, a bluetoothd that is gone no longer waits for.
void BluezPairingAgent::Impl::forgetPending() {
    // With nothing pending the delegate hears of no cancellation.
    if (!pending) return;
    pending.reset();
    if (delegate) delegate->pairingCancelled();
}

BluezPairingAgent::BluezPairingAgent(EventLoopQueue& queue) : impl_(std::make_unique<Impl>(queue)) {}

// Defined here because unique_ptr can destroy Impl only where its type is complete.
BluezPairingAgent::~BluezPairingAgent() = default;

void BluezPairingAgent::start(PairingDelegate& delegate) { impl_->start(delegate); }

void BluezPairingAgent::answer(std::uint64_t id, PairingAnswer answer) {
    runGuarded(kWhere, [&] { impl_->answer(id, answer); });
}

}  // namespace velmora::linux_platform
