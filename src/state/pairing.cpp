/*
 * Words the pairing questions and results for the user. The asks flag picks between a question
 * with an optional code to compare and an instruction to type the code on the device.
 */
#include "state/pairing.hpp"

namespace velmora {

std::string questionLine(const PairingQuestion& question) {
    if (!question.asks) return "Type " + question.code.value_or("") + " on " + question.device + " to pair";
    return "Pair with " + question.device + "?";
}

std::optional<std::string> codeLine(const PairingQuestion& question) {
    // When the code is to be typed, questionLine() already holds it, so no second line is given.
    if (!question.asks || !question.code) return std::nullopt;
    return "Pair only if " + question.device + " shows " + *question.code;
}

std::string noteLine(const PairingNote& note) {
    const std::string& device = note.device;
    switch (note.outcome) {
        case PairingOutcome::refused:
            return "Not paired with " + device + ": you chose Don't Pair. To pair, connect from the watch again";
        case PairingOutcome::noAnswer:
            return "Not paired with " + device + ": nobody answered within " +
                   std::to_string(static_cast<int>(kPairingAnswerTime)) +
                   " s. To pair, connect from the watch again";
        case PairingOutcome::cancelled:
            return "Pairing with " + device + " stopped on the watch's side. To pair, connect from the watch again";
        case PairingOutcome::needsCode:
            return "Not paired with " + device +
                   ": it asks for a PIN, which Velmora cannot give. Pair it in your desktop's Bluetooth settings";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new outcome lacks its text.
    return {};
}

// Returns string literals, so the caller may keep the pointer and must not free it.
const char* name(PairingOutcome outcome) {
    switch (outcome) {
        case PairingOutcome::refused: return "refused";
        case PairingOutcome::noAnswer: return "noAnswer";
        case PairingOutcome::cancelled: return "cancelled";
        case PairingOutcome::needsCode: return "needsCode";
    }
    return "";
}

}  // namespace velmora
