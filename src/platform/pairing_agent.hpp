#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// A request of the system's Bluetooth pairing that waits for the user's yes or no.
struct PairingRequest {
    std::uint64_t id = 0;
    // As the device calls itself, else its address.
    std::string device;
    // The number both ends show, when the pairing compares one.
    std::optional<std::uint32_t> passkey;
    friend bool operator==(const PairingRequest&, const PairingRequest&) = default;
};

enum class PairingAnswer { pair, refuse, noAnswer };

// What the pairing agent reports. Every call arrives on the Receiver's serial queue.
class PairingDelegate {
public:
    virtual ~PairingDelegate() = default;
    // Answer it with PairingAgent::answer; nothing pairs until then.
    virtual void pairingRequested(const PairingRequest& request) = 0;
    // The system withdrew what it asked or showed last: the device gave up, or the link
    // went. It asks one thing at a time.
    virtual void pairingCancelled() = 0;
    // The device asks the user to type this code on it; nothing to answer.
    virtual void codeShown(const std::string& device, const std::string& code) = 0;
    // The agent refused on its own a request it cannot serve (a PIN to enter).
    virtual void pairingRefused(const std::string& device) = 0;
};

// Answers the system's pairing requests on the user's behalf, where no other agent of
// the desktop does. Called on the Receiver's serial queue only.
class PairingAgent {
public:
    virtual ~PairingAgent() = default;
    virtual void start(PairingDelegate& delegate) = 0;
    // An answer to an id that is no longer pending is dropped.
    virtual void answer(std::uint64_t id, PairingAnswer answer) = 0;
};

}  // namespace velmora
