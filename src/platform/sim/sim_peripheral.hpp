#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/peripheral.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// A peripheral that records what the Receiver asks of it and lets a test or a script
// play the radio's side: state reports, write batches, unsubscriptions.
class SimPeripheral final : public Peripheral {
public:
    struct Advertisement {
        std::vector<std::string> serviceUuids;
        std::string localName;
        friend bool operator==(const Advertisement&, const Advertisement&) = default;
    };
    struct Response {
        std::string central;
        std::size_t index;
        friend bool operator==(const Response&, const Response&) = default;
    };

    explicit SimPeripheral(SimRecorder& recorder) : recorder_(recorder) {}

    void start(PeripheralDelegate& delegate) override;
    void removeAllServices() override;
    void addService(const ServiceDescription& service) override;
    void startAdvertising(const std::vector<std::string>& serviceUuids,
                          const std::string& localName) override;
    void respond(const WriteRequest& request) override;
    void requestLowLatency(const std::string& central) override;

    // The radio's side; call on the serial queue (a test posts them there).
    void reportState(ManagerState state);
    // Each value is one request; nothing means a request without a value.
    void deliverWrites(const std::string& central,
                       const std::vector<std::optional<std::vector<std::uint8_t>>>& values);
    void unsubscribe(const std::string& central);

    bool started() const { return delegate_ != nullptr; }
    const std::vector<ServiceDescription>& services() const { return services_; }
    int removals() const { return removals_; }
    const std::vector<Advertisement>& advertisements() const { return advertisements_; }
    const std::vector<Response>& responses() const { return responses_; }
    const std::vector<std::string>& latencyRequests() const { return latencyRequests_; }

private:
    SimRecorder& recorder_;
    PeripheralDelegate* delegate_ = nullptr;
    std::vector<ServiceDescription> services_;
    int removals_ = 0;
    std::vector<Advertisement> advertisements_;
    std::vector<Response> responses_;
    std::vector<std::string> latencyRequests_;
};

}  // namespace velmora::sim
