#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pairing_agent.hpp"
#include "platform/sim/sim_recorder.hpp"

namespace velmora::sim {

// A pairing agent that records the answers it is given and lets a test or a script play
// the system's side: requests, their withdrawal, codes to show, refusals of its own.
class SimPairingAgent final : public PairingAgent {
public:
    explicit SimPairingAgent(SimRecorder& recorder) : recorder_(recorder) {}

    void start(PairingDelegate& delegate) override { delegate_ = &delegate; }
    void answer(std::uint64_t id, PairingAnswer answer) override;

    // The system's side; call on the serial queue. Requests are numbered from 1.
    std::uint64_t request(const std::string& device, std::optional<std::uint32_t> passkey = std::nullopt);
    // Withdraws what is pending.
    void cancel();
    void showCode(const std::string& device, const std::string& code);
    void refuse(const std::string& device);

    bool started() const { return delegate_ != nullptr; }
    const std::vector<std::pair<std::uint64_t, PairingAnswer>>& answers() const { return answers_; }

private:
    SimRecorder& recorder_;
    PairingDelegate* delegate_ = nullptr;
    std::uint64_t lastId_ = 0;
    std::vector<std::pair<std::uint64_t, PairingAnswer>> answers_;
};

const char* name(PairingAnswer answer);

}  // namespace velmora::sim
