/*
 * Plays a radio peripheral in memory. Calls from the program are kept in lists or a counter and
 * also sent to the recorder as observations, while calls that play the radio go on to the delegate
 * given to start(). Before start() those have no effect. The delegate is held as a plain pointer,
 * so it must outlive its use here.
 */
#include "platform/sim/sim_peripheral.hpp"

namespace velmora::sim {
namespace {

// The ATT result that observations name for every answer: a batch is never refused.
constexpr int kAttSuccess = 0;

}  // namespace

void SimPeripheral::start(PeripheralDelegate& delegate) { delegate_ = &delegate; }

void SimPeripheral::removeAllServices() {
    // Only the services go; advertisements, responses and latency requests stay readable after a
    // removal.
    services_.clear();
    ++removals_;
    recorder_.observe("remove-services");
}

void SimPeripheral::addService(const ServiceDescription& service) {
    services_.push_back(service);
    // Made an array up front, so a service without characteristics is reported as an empty array
    // and not as null.
    SimRecorder::Observation characteristics = SimRecorder::Observation::array();
    for (const auto& c : service.characteristics) {
        characteristics.push_back(
            {{"uuid", c.uuid}, {"properties", c.properties}, {"permissions", c.permissions}});
    }
    recorder_.observe("add-service",
                      {{"uuid", service.uuid}, {"characteristics", characteristics}});
}

void SimPeripheral::startAdvertising(const std::vector<std::string>& serviceUuids,
                                     const std::string& localName) {
    advertisements_.push_back({serviceUuids, localName});
    recorder_.observe("advertise", {{"uuids", serviceUuids}, {"name", localName}});
}

void SimPeripheral::respond(const WriteRequest& request) {
    responses_.push_back({request.central, request.id});
    recorder_.observe("respond", {{"central", request.central},
                                  {"index", request.id},
                                  {"result", kAttSuccess}});
}

void SimPeripheral::requestLowLatency(const std::string& central) {
    latencyRequests_.push_back(central);
    recorder_.observe("latency", {{"central", central}});
}

void SimPeripheral::reportState(ManagerState state) {
    if (delegate_) delegate_->peripheralStateChanged(state);
}

void SimPeripheral::deliverWrites(
    const std::string& central,
    const std::vector<std::optional<std::vector<std::uint8_t>>>& values) {
    if (!delegate_) return;
    // A request's id is its index in the batch, so an answer names the one it answers.
    std::vector<WriteRequest> batch;
    batch.reserve(values.size());
    // Values {A, nothing, B} become ids 0, 1 and 2: the request without a value keeps its place,
    // so later ids do not shift. An empty list still reaches the delegate, as an empty batch.
    for (std::size_t i = 0; i < values.size(); ++i) batch.push_back({values[i], central, i});
    delegate_->writeRequestsReceived(batch);
}

void SimPeripheral::unsubscribe(const std::string& central) {
    if (delegate_) delegate_->centralUnsubscribed(central);
}

}  // namespace velmora::sim
