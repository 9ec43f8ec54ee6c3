// libFuzzer target for packet dispatch: write batches of arbitrary requests into a
// Receiver on the simulated platform, with time passing between them. After the input
// the engine's state must be finite and every posted point on a display.
//
// Input: a sequence of records. A length byte L below 0xf0 is followed by one request of
// L % 32 bytes; 0xf0 ends the batch so far and delivers it; 0xf1 N passes N ms;
// 0xf2 is a request without a value; 0xf3 is an unsubscription.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "support/engine_sanity.hpp"
#include "link/receiver.hpp"
#include "platform/sim/sim_platform.hpp"
#include "state/live.hpp"

namespace {

using namespace velmora;

constexpr double kStart = 100;  // s of uptime
const std::vector<Rect> kDisplays{{0, 0, 1440, 900}, {1440, -200, 1280, 1024}};

void fail(const std::string& what) {
    std::fprintf(stderr, "packet dispatch: %s\n", what.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::SimPlatform platform(kStart);
    platform.input.setDisplays(kDisplays);
    platform.input.setCursor({700, 400});
    Live live(platform.mainQueue, platform.defaults);
    Receiver receiver(live, PointerSettings{},
                      {platform.serialQueue, platform.mainQueue, platform.peripheral, platform.input,
                       platform.scheduler, platform.hostName, platform.console});
    platform.scheduler.runDue();
    platform.serialQueue.post([&] { platform.peripheral.reportState(ManagerState::poweredOn); });
    platform.scheduler.runDue();

    std::vector<std::optional<std::vector<std::uint8_t>>> batch;
    const auto deliver = [&] {
        platform.serialQueue.post([&platform, requests = batch] {
            platform.peripheral.deliverWrites("c1", requests);
        });
        platform.scheduler.runDue();
        batch.clear();
    };
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t tag = data[i++];
        if (tag == 0xf0) {
            deliver();
        } else if (tag == 0xf1) {
            const double ms = i < size ? data[i++] : 0;
            platform.scheduler.advanceTo(platform.scheduler.now() + ms / 1000);
        } else if (tag == 0xf2) {
            batch.emplace_back(std::nullopt);
        } else if (tag == 0xf3) {
            platform.serialQueue.post([&] { platform.peripheral.unsubscribe("c1"); });
            platform.scheduler.runDue();
        } else if (tag < 0xf0) {
            const std::size_t length = std::min<std::size_t>(tag % 32, size - i);
            batch.emplace_back(std::vector<std::uint8_t>(data + i, data + i + length));
            i += length;
        }
    }
    deliver();
    // Long enough for the glide to settle, the drag to drop and the watch to be lost.
    platform.scheduler.advanceTo(platform.scheduler.now() + 2);

    if (const auto fault = test::engineFault(receiver.engine()); !fault.empty()) fail(fault);
    if (const auto fault = test::postedFault(platform.input, kDisplays); !fault.empty()) fail(fault);
    return 0;
}
