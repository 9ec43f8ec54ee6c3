#include "support/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr double kStartTimeout = 5.0;  // s for a child to come up
constexpr auto kStopTimeout = 3s;      // for a child to leave after SIGTERM
constexpr auto kCallTimeout = 5s;      // for a hook to answer
constexpr char kSystemBusVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr char kHooksName[] = "org.velmora.FakeBluez";
constexpr char kHooksPath[] = "/org/velmora/fake";
constexpr char kHooks[] = "org.velmora.FakeBluez1";

std::string busConfig(const std::filesystem::path& directory, bool denyBluez) {
    std::string config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <listen>unix:dir=" + directory.string() + "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n";
    if (denyBluez) config += "    <deny send_destination=\"org.bluez\"/>\n";
    config += "  </policy>\n</busconfig>\n";
    return config;
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A child process whose standard output is gathered line by line. The destructor
// ends it: SIGTERM, then SIGKILL if it has not left within a few seconds.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (failed != 0) {
            close(pipeFds[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        output_ = pipeFds[0];
        reader_ = std::thread([this] { readLines(); });
    }

    ~ChildProcess() {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        reader_.join();
        close(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line holding `text`, once printed within `timeout` seconds.
    std::optional<std::string> waitForLine(const std::string& text, double timeout) {
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, std::chrono::duration<double>(timeout), [&] {
            found = lineWith(text);
            return found || closed_;
        });
        return found;
    }

    bool printed(const std::string& text) const {
        const std::scoped_lock lock(mutex_);
        return lineWith(text).has_value();
    }

private:
    std::optional<std::string> lineWith(const std::string& text) const {
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) return line;
        }
        return std::nullopt;
    }

    void readLines() {
        std::string pending;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(output_, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
            if (count < 0) continue;
            pending.append(buffer, static_cast<std::size_t>(count));
            const std::scoped_lock lock(mutex_);
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                lines_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            changed_.notify_all();
        }
        const std::scoped_lock lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
};

PrivateBus::PrivateBus(PrivateBusOptions options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bus-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    const auto config = directory_ / "bus.conf";
    std::ofstream(config) << busConfig(directory_, options.denyBluez);

    busDaemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + config.string(), "--print-address", "--nofork",
        "--nopidfile"});
    const auto address = busDaemon_->waitForLine("unix:", kStartTimeout);
    if (!address) throw std::runtime_error("dbus-daemon did not print its address");
    address_ = *address;

    if (const char* previous = std::getenv(kSystemBusVariable)) previousAddress_ = previous;
    setenv(kSystemBusVariable, address_.c_str(), 1);
    client_ = sdbus::createSessionBusConnectionWithAddress(address_);
    if (options.startBluetoothd) startBluetoothd();
}

PrivateBus::~PrivateBus() {
    hooks_.reset();
    client_.reset();
    bluetoothd_.reset();
    busDaemon_.reset();
    if (previousAddress_) {
        setenv(kSystemBusVariable, previousAddress_->c_str(), 1);
    } else {
        unsetenv(kSystemBusVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void PrivateBus::startBluetoothd() {
    bluetoothd_ = std::make_unique<ChildProcess>(std::vector<std::string>{VELMORA_FAKE_BLUETOOTHD});
    if (!bluetoothd_->waitForLine("ready", kStartTimeout))
        throw std::runtime_error("the fake bluetoothd did not come up");
}

void PrivateBus::stopBluetoothd() { bluetoothd_.reset(); }

sdbus::IProxy& PrivateBus::hooks() {
    if (!hooks_) hooks_ = sdbus::createProxy(*client_, kHooksName, kHooksPath);
    return *hooks_;
}

void PrivateBus::setPowered(bool powered) {
    hooks().callMethod("SetPowered").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(powered);
}

void PrivateBus::removeAdapter() {
    hooks().callMethod("RemoveAdapter").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::addAdapter() {
    hooks().callMethod("AddAdapter").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::restart() { hooks().callMethod("Restart").onInterface(kHooks).withTimeout(kCallTimeout); }

void PrivateBus::startNotify() {
    hooks().callMethod("StartNotify").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::stopNotify() {
    hooks().callMethod("StopNotify").onInterface(kHooks).withTimeout(kCallTimeout);
}

void PrivateBus::write(const std::string& device, const std::vector<std::uint8_t>& value) {
    hooks().callMethod("Write").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        sdbus::ObjectPath(device), value);
}

void PrivateBus::setConnected(const std::string& device, bool connected) {
    hooks().callMethod("SetConnected").onInterface(kHooks).withTimeout(kCallTimeout).withArguments(
        sdbus::ObjectPath(device), connected);
}

nlohmann::json PrivateBus::snapshot() {
    std::string text;
    hooks().callMethod("Snapshot").onInterface(kHooks).withTimeout(kCallTimeout).storeResultsTo(text);
    return nlohmann::json::parse(text);
}

bool PrivateBus::printed(const std::string& text) const {
    return bluetoothd_ && bluetoothd_->printed(text);
}

sdbus::IConnection& PrivateBus::client() { return *client_; }

std::optional<std::string> PrivateBus::writeAsClient(const std::string& destination,
                                                     const std::string& path,
                                                     const std::string& device,
                                                     const std::vector<std::uint8_t>& value) {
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
