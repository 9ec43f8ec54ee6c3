#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What the program puts to the user while the system pairs with a device.
struct PairingQuestion {
    std::uint64_t id = 0;
    std::string device;
    // Compared with the one the device shows (asks), or to be typed on it (shows only).
    std::optional<std::string> code;
    // Whether the user answers Pair or Don't Pair; otherwise the code is only shown.
    bool asks = true;
    friend bool operator==(const PairingQuestion&, const PairingQuestion&) = default;
};

// Why a pairing came to nothing, as the user is told.
enum class PairingOutcome { refused, noAnswer, cancelled, needsCode };

struct PairingNote {
    std::string device;
    PairingOutcome outcome = PairingOutcome::refused;
    friend bool operator==(const PairingNote&, const PairingNote&) = default;
};

// The two answers, as the menu and the panel label them.
inline constexpr const char* kPairTitle = "Pair";
inline constexpr const char* kDontPairTitle = "Don't Pair";

constexpr double kPairingAnswerTime = 25;  // s; the watch's side gives up after 30

// "Pair with NAME?", or what to type on the device.
std::string questionLine(const PairingQuestion& question);
// The number to compare, when the pairing compares one.
std::optional<std::string> codeLine(const PairingQuestion& question);
// What happened and what to do.
std::string noteLine(const PairingNote& note);
const char* name(PairingOutcome outcome);

}  // namespace velmora
