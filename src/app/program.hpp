#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/pairing_prompt.hpp"
#include "link/receiver.hpp"
#include "platform/defaults_store.hpp"
#include "platform/trust.hpp"
#include "state/live.hpp"

namespace velmora {

// Every platform service the program's long-lived objects are built on.
struct ProgramPlatform {
    // The Receiver's side.
    MainQueue& mainQueue;
    SerialQueue& serialQueue;
    Peripheral& peripheral;
    InputEvents& input;
    const Clock& clock;
    const HostName& hostName;
    Console& console;
    DefaultsStore& defaults;
    Trust& trust;
    // Makes the process an accessory (no taskbar entry, not ended by closing its last
    // window); run after the trust check, before Live. Nothing to do where absent.
    std::function<void()> becomeAccessory = {};
    // Answers the system's pairing requests by asking the user; none where the program
    // has no agent of its own.
    PairingAgent* pairingAgent = nullptr;
    // Live's pointer, aim and rate are read at any moment (the replay tool's snapshots),
    // not only while the panel's card shows them, so the Receiver always hands them over.
    bool figuresReadAnyTime = false;
};

// The start of the object graph: the trust check, Live, the settings and the Receiver,
// built in that order on the main thread and kept for the life of the process. The
// surfaces follow (Surfaces). The real program and the replay tool build the same.
class Program {
public:
    // `arguments` excludes the program path.
    Program(std::vector<std::string> arguments, ProgramPlatform platform);

    const std::vector<std::string>& arguments() const { return arguments_; }
    bool trusted() const { return trusted_; }
    Live& live() { return live_; }
    Receiver& receiver() { return receiver_; }
    // None without a pairing agent.
    PairingPrompt* pairingPrompt() { return pairingPrompt_.get(); }

private:
    // The trust check, then the accessory step; returns whether trusted.
    static bool checkTrustThenBecomeAccessory(ProgramPlatform& platform);

    std::vector<std::string> arguments_;
    bool trusted_;
    Live live_;
    Receiver receiver_;
    std::unique_ptr<PairingPrompt> pairingPrompt_;
};

}  // namespace velmora
