#include "link/pairing_prompt.hpp"

#include <cstdio>

namespace velmora {

PairingPrompt::PairingPrompt(Live& live, PairingAgent& agent, SerialQueue& serialQueue, MainQueue& mainQueue)
    : live_(live), agent_(agent), serialQueue_(serialQueue), mainQueue_(mainQueue) {
    // A watch that streams has paired, or never needed to: what went wrong before is over.
    streamClearsNote_ = live_.phase.subscribe([this](const Phase& phase) {
        if (phase == Phase::live && live_.pairingNote.get()) live_.pairingNote = std::nullopt;
    });
    serialQueue_.post([this] { agent_.start(*this); });
}

PairingPrompt::~PairingPrompt() { timeout_.cancel(); }

void PairingPrompt::onMain(std::function<void()> work) {
    mainQueue_.post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

void PairingPrompt::pairingRequested(const PairingRequest& request) {
    PairingQuestion question{request.id, request.device, std::nullopt, true};
    if (request.passkey) {
        char code[16];
        std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(*request.passkey));
        question.code = code;
    }
    onMain([this, question] { ask(question); });
}

void PairingPrompt::pairingCancelled() {
    onMain([this] {
        const auto& question = live_.pairing.get();
        if (!question) return;
        const std::string device = question->device;
        const bool asked = question->asks;
        timeout_.cancel();
        live_.pairing = std::nullopt;
        // Only a pairing the user was asked about is told as stopped; a shown code
        // goes when the pairing ends either way.
        if (asked) tell({device, PairingOutcome::cancelled});
    });
}

void PairingPrompt::codeShown(const std::string& device, const std::string& code) {
    onMain([this, device, code] { ask({0, device, code, false}); });
}

void PairingPrompt::pairingRefused(const std::string& device) {
    onMain([this, device] { tell({device, PairingOutcome::needsCode}); });
}

void PairingPrompt::ask(PairingQuestion question) {
    // bluetoothd asks one thing at a time; one that comes anyway takes the place of the
    // last, which is refused rather than left waiting.
    close(PairingAnswer::noAnswer);
    live_.pairingNote = std::nullopt;
    live_.pairing = std::move(question);
    timeout_ = mainQueue_.postAfter(kPairingAnswerTime, [this] {
        const auto unanswered = live_.pairing.get();
        if (!unanswered) return;
        close(PairingAnswer::noAnswer);
        if (unanswered->asks) tell({unanswered->device, PairingOutcome::noAnswer});
    });
}

void PairingPrompt::answer(bool pair) {
    const auto question = live_.pairing.get();
    if (!question || !question->asks) return;
    close(pair ? PairingAnswer::pair : PairingAnswer::refuse);
    if (!pair) tell({question->device, PairingOutcome::refused});
}

void PairingPrompt::close(PairingAnswer answer) {
    const auto question = live_.pairing.get();
    if (!question) return;
    timeout_.cancel();
    live_.pairing = std::nullopt;
    if (!question->asks) return;
    serialQueue_.post([this, id = question->id, answer] { agent_.answer(id, answer); });
}

void PairingPrompt::tell(PairingNote note) {
    live_.pairingNote = std::move(note);
    live_.showToast(Toast::notPaired);
}

}  // namespace velmora
