/*
 * Plays the system's side of pairing by calling the delegate directly, within the caller's own
 * call, and logs the answers that come back. Without a delegate, events are dropped.
 */
#include "platform/sim/sim_pairing_agent.hpp"

namespace velmora::sim {

const char* name(PairingAnswer answer) {
    switch (answer) {
        case PairingAnswer::pair: return "pair";
        case PairingAnswer::refuse: return "refuse";
        case PairingAnswer::noAnswer: return "noAnswer";
    }
    return "";
}

// The id is not matched against earlier requests, so repeated answers are all kept.
void SimPairingAgent::answer(std::uint64_t id, PairingAnswer answer) {
    answers_.emplace_back(id, answer);
    recorder_.observe("pairing-answer", {{"id", id}, {"answer", name(answer)}});
}

std::uint64_t SimPairingAgent::request(const std::string& device, std::optional<std::uint32_t> passkey) {
    // The id is used up even without a delegate. A delegate may answer during the call below,
    // before the caller has the id.
    const std::uint64_t id = ++lastId_;
    if (delegate_) delegate_->pairingRequested({id, device, passkey});
    return id;
}

void SimPairingAgent::cancel() {
    if (delegate_) delegate_->pairingCancelled();
}

void SimPairingAgent::showCode(const std::string& device, const std::string& code) {
    if (delegate_) delegate_->codeShown(device, code);
}

void SimPairingAgent::refuse(const std::string& device) {
    if (delegate_) delegate_->pairingRefused(device);
}

}  // namespace velmora::sim
