/*
 * Runs a private dbus-daemon and a fake bluetoothd as child processes and steers the fake over
 * D-Bus. The constructor writes the bus configuration, starts the bus, points the system bus
 * variable at it and then starts bluetoothd, which has to find that variable. The hook methods are
 * blocking calls through one lazily made proxy on the client connection. Stopping the bus drops
 * that proxy and connection, so hooks and client calls have to wait until startBus has made new
 * ones.
 */
#include "support/private_bus.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/bus_config.hpp"
#include "support/child_process.hpp"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr double kStartTimeout = 5.0;  // s for a child to come up
// Bounds how long a hung daemon can block a test; when it passes, the call throws sdbus::Error.
constexpr auto kCallTimeout = 5s;      // for a hook to answer
constexpr char kSystemBusVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr char kHooksName[] = "org.velmora.FakeBluez";
constexpr char kHooksPath[] = "/org/velmora/fake";
constexpr char kHooks[] = "org.velmora.FakeBluez1";
// A fixed path, so that a bus started again is at the same address.
constexpr char kSocketName[] = "system_bus_socket";

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. At the deadline it is tested once more, because it may have come true during the last
// sleep. A slow condition can overrun the timeout, as it is not interrupted.
bool waitUntil(const std::function<bool()>& condition, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

PrivateBus::PrivateBus(PrivateBusOptions options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bus-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in the string's own buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    const auto config = directory_ / "bus.conf";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the daemon reads it.
    std::ofstream(config) << busConfig("", "unix:path=" + (directory_ / kSocketName).string(),
                                        options.denyBluez ? "    <deny send_destination=\"org.bluez\"/>\n" : "");

    startDaemon();
    // Saved here and not in startDaemon: a later startBus would otherwise save our own address as
    // the previous one.
    if (const char* previous = std::getenv(kSystemBusVariable)) previousAddress_ = previous;
    setenv(kSystemBusVariable, address_.c_str(), 1);
    // Comes after setenv, since a child gets the environment as it is when it starts.
    if (options.startBluetoothd) startBluetoothd();
}

void PrivateBus::startDaemon() {
    // A daemon that was killed can leave its socket file behind, and binding to an existing path
    // fails. On the first start there is nothing to remove.
    std::filesystem::remove(directory_ / kSocketName);
    busDaemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + (directory_ / "bus.conf").string(), "--print-address",
        "--nofork", "--nopidfile"});
    // The line is used as a sign that the daemon is listening; its text is not kept.
    if (!busDaemon_->waitForLine("unix:", kStartTimeout))
        throw std::runtime_error("dbus-daemon did not print its address");
    // Without the daemon's guid: a client checks it, and a new daemon has another.
    address_ = "unix:path=" + (directory_ / kSocketName).string();
    // Connects by explicit address, as the constructor has not yet set the variable at this point.
    // On a restart this replaces the connection, which is why stopBus must have dropped the hooks
    // proxy before.
    client_ = sdbus::createSessionBusConnectionWithAddress(address_);
}

void PrivateBus::stopBus() {
    // The proxy refers to the client connection and goes before it; both children's users go
    // before the bus itself. address_ and the environment variable stay, so code under test keeps
    // trying the same address.
    hooks_.reset();
    client_.reset();
    bluetoothd_.reset();
    busDaemon_.reset();
}

void PrivateBus::startBus() {
    // Reuses the bus.conf from the constructor, so denyBluez still applies. bluetoothd is started
    // even if the options had left it out at first.
    startDaemon();
    startBluetoothd();
}

PrivateBus::~PrivateBus() {
    hooks_.reset();
    client_.reset();
    bluetoothd_.reset();
    busDaemon_.reset();
    // An empty optional means the variable was unset, which differs from set but empty, so it is
    // removed rather than set to "".
    if (previousAddress_) {
        setenv(kSystemBusVariable, previousAddress_->c_str(), 1);
    } else {
        unsetenv(kSystemBusVariable);
    }
    // With an error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void PrivateBus::startBluetoothd() {
    // The new ChildProcess is built before the assignment destroys an old one, so call
    // stopBluetoothd first to avoid having two at once.
    bluetoothd_ = std::make_unique<ChildProcess>(std::vector<std::string>{VELMORA_FAKE_BLUETOOTHD});
    if (!bluetoothd_->waitForLine("ready", kStartTimeout))
        throw std::runtime_error("the fake bluetoothd did not come up");
}

void PrivateBus::stopBluetoothd() { bluetoothd_.reset(); }

sdbus::IProxy& PrivateBus::hooks() {
    // Made on first use and addressed by well-known name, so it stays usable when bluetoothd is
    // stopped and started again. It needs a live client_.
    if (!hooks_) hooks_ = sdbus::createProxy(*client_, kHooksName, kHooksPath);
    return *hooks_;
}

void PrivateBus::setPowered(bool powered) {
    // With no results to store, sdbus-c++ sends the call when this statement ends, waits for the
    // reply and throws sdbus::Error on failure. The other hooks without a result work the same
    // way.
    hooks().callMethod("SetPowered").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(powered);
}

void PrivateBus::removeAdapter() {
    hooks().callMethod("RemoveAdapter").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::addAdapter(bool lowEnergy) {
    hooks().callMethod("AddAdapter").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(lowEnergy);
}

void PrivateBus::setDiscoverable(bool discoverable) {
    hooks().callMethod("SetDiscoverable").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(discoverable);
}

void PrivateBus::setAdvertisementSlots(std::uint8_t slots) {
    hooks().callMethod("SetAdvertisementSlots").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(slots);
}

void PrivateBus::failNext(const std::string& method, const std::string& errorName,
                          const std::string& message) {
    hooks().callMethod("FailNext").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        method, errorName, message);
}

void PrivateBus::pingRegistrant() {
    hooks().callMethod("PingRegistrant").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::dropAdvertisements() {
    hooks().callMethod("DropAdvertisements").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::restart() { hooks().callMethod("Restart").onInterface(kHooks).withTimeout(kCallTimeout); }

std::string PrivateBus::subscribe(const std::string& device) {
    std::string outcome;
    hooks()
        .callMethod("Subscribe")
        .onInterface(kHooks)
        .withTimeout(kCallTimeout)
        .withArguments(sdbus::ObjectPath(device))
        .storeResultsTo(outcome);
    return outcome;
}

void PrivateBus::unsubscribe(const std::string& device) {
    hooks().callMethod("Unsubscribe").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        sdbus::ObjectPath(device));
}

void PrivateBus::pair(const std::string& device) {
    hooks().callMethod("Pair").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        sdbus::ObjectPath(device));
}

std::string PrivateBus::writeRequest(const std::string& device, const std::vector<std::uint8_t>& value) {
    std::string outcome;
    hooks()
        .callMethod("WriteRequest")
        .onInterface(kHooks)
        .withTimeout(kCallTimeout)
        .withArguments(sdbus::ObjectPath(device), value)
        .storeResultsTo(outcome);
    return outcome;
}

void PrivateBus::startSignalBurst(std::uint32_t devices, std::uint32_t perSecond) {
    hooks().callMethod("StartSignalBurst").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        devices, perSecond);
}

void PrivateBus::stopSignalBurst() {
    hooks().callMethod("StopSignalBurst").onInterface(kHooks).withTimeout(kCallTimeout);
}

std::uint64_t PrivateBus::write(const std::string& device, const std::vector<std::uint8_t>& value) {
    std::uint64_t sentAt = 0;
    hooks()
        .callMethod("Write")
        .onInterface(kHooks)
        .withTimeout(kCallTimeout)
        .withArguments(sdbus::ObjectPath(device), value)
        .storeResultsTo(sentAt);
    // The time is taken by the daemon, so it leaves out the delay of the reply on its way back
    // here.
    return sentAt;
}

std::vector<std::uint64_t> PrivateBus::writeBurst(const std::string& device,
                                                  const std::vector<std::vector<std::uint8_t>>& values) {
    std::vector<std::uint64_t> sentAt;
    hooks()
        .callMethod("WriteBurst")
        .onInterface(kHooks)
        .withTimeout(kCallTimeout)
        .withArguments(sdbus::ObjectPath(device), values)
        .storeResultsTo(sentAt);
    return sentAt;
}

void PrivateBus::setConnected(const std::string& device, bool connected) {
    hooks().callMethod("SetConnected").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        sdbus::ObjectPath(device), connected);
}

nlohmann::json PrivateBus::snapshot() {
    std::string text;
    hooks().callMethod("Snapshot").onInterface(kHooks).withTimeout(kCallTimeout).storeResultsTo(text);
    // The state travels as JSON text in a single string; each call parses a fresh copy, and
    // malformed text throws.
    return nlohmann::json::parse(text);
}

bool PrivateBus::printed(const std::string& text) const {
    // Looks at the current child alone: after stopBluetoothd this is false and printedCount is 0,
    // whatever was printed before. Check the output before stopping it.
    return bluetoothd_ && bluetoothd_->printed(text);
}

std::size_t PrivateBus::printedCount(const std::string& text) const {
    return bluetoothd_ ? bluetoothd_->count(text) : 0;
}

sdbus::IConnection& PrivateBus::client() { return *client_; }

std::optional<std::string> PrivateBus::writeAsClient(const std::string& destination,
                                                     const std::string& path,
                                                     const std::string& device,
                                                     const std::vector<std::uint8_t>& value) {
    // Outside the try, so a failure to make the proxy throws; errors of the call itself, a timeout
    // included, come back as a name.
    const auto proxy = sdbus::createProxy(*client_, destination, path);
    try {
        proxy->callMethod("WriteValue")
            .onInterface("org.bluez.GattCharacteristic1")
            .withTimeout(kCallTimeout)
            .withArguments(value, std::map<std::string, sdbus::Variant>{
                                      {"device", sdbus::Variant(sdbus::ObjectPath(device))}});
        return std::nullopt;
    } catch (const sdbus::Error& e) {
        return e.getName();
    }
}

}  // namespace velmora::test
