// The receiver queue's 240 Hz frame timer while bluetoothd reports the signal strength
// of other devices, as it does while any program scans: 200 RSSI PropertiesChanged a
// second spread over 20 devices that never wrote to us. The real BluezPeripheral runs on
// its queue against the stand-in bluetoothd on a private bus; one watch has written, so
// the peripheral listens to that device's Device1 signals. For the way it listened
// before, a second connection on the same queue takes every Device1 PropertiesChanged of
// org.bluez and decodes it as the peripheral used to. Quiet and burst, with and without
// that listener, take turns in short slices so the machine's load falls on all four.
//
//     signal_burst_timer [seconds per case]     (default 10)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "lateness_summary.hpp"
#include "platform/linux/bluez/bluez_peripheral.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "support/private_bus.hpp"

namespace {

using namespace velmora;
using velmora::linux_platform::BluezPeripheral;
using velmora::linux_platform::EventLoopQueue;
using velmora::linux_platform::MonotonicClock;
using velmora::linux_platform::PollRequest;

constexpr double kInterval = 1.0 / 240;  // s
constexpr double kLeeway = 200e-6;       // s, as the frame timer asks
constexpr double kSlice = 2.0;           // s of one case before the next takes its turn
constexpr std::uint32_t kOtherDevices = 20;
constexpr std::uint32_t kUpdatesPerSecond = 200;
constexpr char kWatch[] = "/org/bluez/hci0/dev_00_00_5E_00_53_A1";
constexpr char kService[] = "6B1E0001-9F4C-4C2A-9B8E-3D2A1C0F5E01";

double now() { return MonotonicClock{}.now(); }

// Publishes the service on every power-on and answers every write, as the receiver does.
class Receiver final : public PeripheralDelegate {
public:
    explicit Receiver(Peripheral& peripheral) : peripheral_(peripheral) {}
    void peripheralStateChanged(ManagerState state) override {
        if (state != ManagerState::poweredOn) return;
        peripheral_.removeAllServices();
        peripheral_.addService({kService,
                                true,
                                {{"6B1E0002-9F4C-4C2A-9B8E-3D2A1C0F5E01",
                                  propertyWrite | propertyWriteWithoutResponse, permissionWriteable},
                                 {"6B1E0003-9F4C-4C2A-9B8E-3D2A1C0F5E01", propertyNotify,
                                  permissionReadable}}});
        peripheral_.startAdvertising({kService}, "Bench");
    }
    void centralUnsubscribed(const std::string&) override {}
    void writeRequestsReceived(const std::vector<WriteRequest>& batch) override {
        writes.fetch_add(1);
        peripheral_.respond(batch.front());
    }
    std::atomic<int> writes = 0;

private:
    Peripheral& peripheral_;
};

// Every Device1 PropertiesChanged from bluetoothd, decoded on the queue: the way the
// peripheral listened before it matched the devices that wrote.
class EveryDeviceListener {
public:
    explicit EveryDeviceListener(EventLoopQueue& queue) : connection_(sdbus::createSystemBusConnection()) {
        queue.addSource(
            [this] {
                const auto data = connection_->getEventLoopPollData();
                PollRequest request{data.fd, data.events, std::nullopt};
                if (data.timeout_usec != UINT64_MAX)
                    request.deadline = static_cast<double>(data.timeout_usec) * 1e-6;
                return request;
            },
            [this](short) {
                while (connection_->processPendingRequest()) {
                }
            });
    }
    void listen(bool on) {
        if (!on) {
            match_.reset();
            return;
        }
        match_ = std::make_unique<sdbus::Slot>(connection_->addMatch(
            "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
            "member='PropertiesChanged',arg0='org.bluez.Device1'",
            [this](sdbus::Message& message) {
                std::string interface;
                std::map<std::string, sdbus::Variant> changed;
                message >> interface >> changed;
                const auto connected = changed.find("Connected");
                if (connected != changed.end() && connected->second.containsValueOfType<bool>())
                    disconnections += connected->second.get<bool>() ? 0 : 1;
                ++decoded;
            }));
    }
    std::size_t decoded = 0;
    std::size_t disconnections = 0;

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::Slot> match_;
};

// Runs `task` on the queue and waits for it.
template <typename Task>
auto onQueue(EventLoopQueue& queue, Task task) {
    std::promise<decltype(task())> result;
    auto future = result.get_future();
    queue.post([&] {
        if constexpr (std::is_void_v<decltype(task())>) {
            task();
            result.set_value();
        } else {
            result.set_value(task());
        }
    });
    return future.get();
}

}  // namespace

int main(int argc, char** argv) {
    double perCase = 10;  // s
    if (argc > 1) {
        char* end = nullptr;
        perCase = std::strtod(argv[1], &end);
        if (argc > 2 || end == argv[1] || *end != '\0' || !(perCase >= kSlice) || perCase > 600) {
            std::fprintf(stderr, "usage: %s [seconds per case]   (%.0f to 600, default 10)\n", argv[0], kSlice);
            return 2;
        }
    }
    try {
        velmora::test::PrivateBus bus;
        MonotonicClock clock;
        // The queue stops first: its sources call into the peripheral and the listener.
        std::unique_ptr<EveryDeviceListener> listener;
        auto running = std::make_unique<EventLoopQueue>();
        EventLoopQueue& queue = *running;
        BluezPeripheral peripheral(queue, clock);
        Receiver receiver(peripheral);
        queue.post([&] { peripheral.start(receiver); });
        if (!velmora::test::waitUntil([&] { return bus.snapshot()["applications"].size() == 1; }, 10)) {
            std::fprintf(stderr, "signal_burst_timer: the service was not registered\n");
            return 1;
        }
        bus.subscribe(kWatch);
        bus.write(kWatch, {0x00});
        velmora::test::waitUntil([&] { return receiver.writes.load() > 0; });

        onQueue(queue, [&] { listener = std::make_unique<EveryDeviceListener>(queue); });
        // The frame timer: lateness against the deadline each fire answers, filed under
        // the case that runs.
        std::atomic<int> current = -1;
        std::vector<std::vector<double>> lateness(4);
        queue.post([&] {
            queue.startRepeatingTimer(kInterval, kLeeway, [&](std::int64_t) {
                const double late = now() - queue.firingDeadline();
                if (const int c = current.load(); c >= 0) lateness[static_cast<std::size_t>(c)].push_back(late);
                return true;
            });
        });

        const char* names[4] = {"only centrals that wrote, quiet", "only centrals that wrote, burst",
                                "every device (before), quiet", "every device (before), burst"};
        const int rounds = static_cast<int>(std::ceil(perCase / kSlice));
        for (int round = 0; round < rounds; ++round) {
            for (int c = 0; c < 4; ++c) {
                const bool burst = c % 2 == 1;
                const bool before = c >= 2;
                onQueue(queue, [&] { listener->listen(before); });
                if (burst) bus.startSignalBurst(kOtherDevices, kUpdatesPerSecond);
                current = c;
                std::this_thread::sleep_for(std::chrono::duration<double>(kSlice));
                current = -1;
                if (burst) bus.stopSignalBurst();
            }
        }
        const std::size_t decoded = onQueue(queue, [&] { return listener->decoded; });
        onQueue(queue, [&] { listener->listen(false); });

        std::printf("240 Hz frame timer on the receiver queue; %u RSSI updates a second for %u other "
                    "devices during \"burst\"; %.0f s per case in %.0f s slices\n",
                    kUpdatesPerSecond, kOtherDevices, rounds * kSlice, kSlice);
        std::printf("lateness = actual - scheduled deadline, in microseconds\n");
        std::printf("%-34s %7s %9s %9s %9s\n", "Device1 signals taken from", "ticks", "median", "p99", "max");
        for (int c = 0; c < 4; ++c) {
            const velmora::bench::LatenessSummary s =
                velmora::bench::summarizeLateness(lateness[static_cast<std::size_t>(c)], kLeeway);
            std::printf("%-34s %7zu %9.1f %9.1f %9.1f\n", names[c], s.ticks, s.median * 1e6, s.p99 * 1e6,
                        s.max * 1e6);
        }
        std::printf("Device1 signals decoded by the every-device listener: %zu\n", decoded);
        running.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "signal_burst_timer: %s\n", e.what());
        return 1;
    }
    return 0;
}
