#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/cancel_token.hpp"
#include "platform/main_queue.hpp"
#include "platform/pairing_agent.hpp"
#include "platform/serial_queue.hpp"
#include "state/live.hpp"
#include "state/signal.hpp"

namespace velmora {

// Puts the system's pairing requests to the user through Live (the menu and the panel
// show them) and hands the answer back: Pair, Don't Pair, or, after
// kPairingAnswerTime without one, a refusal. Nothing is ever answered yes on its own.
// The agent's calls arrive on the serial queue and are taken over to the main thread;
// everything else runs on the main thread.
class PairingPrompt final : private PairingDelegate {
public:
    PairingPrompt(Live& live, PairingAgent& agent, SerialQueue& serialQueue, MainQueue& mainQueue);
    ~PairingPrompt() override;
    PairingPrompt(const PairingPrompt&) = delete;
    PairingPrompt& operator=(const PairingPrompt&) = delete;

    // The user's answer to the question Live shows; nothing when none asks.
    void answer(bool pair);

private:
    void pairingRequested(const PairingRequest& request) override;
    void pairingCancelled() override;
    void codeShown(const std::string& device, const std::string& code) override;
    void pairingRefused(const std::string& device) override;

    void ask(PairingQuestion question);
    // Takes the question down; an asking one is answered `answer`.
    void close(PairingAnswer answer);
    void tell(PairingNote note);
    void onMain(std::function<void()> work);

    Live& live_;
    PairingAgent& agent_;
    SerialQueue& serialQueue_;
    MainQueue& mainQueue_;
    CancelToken timeout_;
    Subscription streamClearsNote_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
