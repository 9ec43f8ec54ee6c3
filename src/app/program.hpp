#pragma once

#include <span>
#include <string>
#include <vector>

#include "link/receiver.hpp"
#include "platform/defaults_store.hpp"
#include "platform/trust.hpp"
#include "state/live.hpp"

namespace velmora {

// Every platform service the program's long-lived objects are built on.
struct ProgramPlatform {
    MainQueue& mainQueue;
    SerialQueue& serialQueue;
    Peripheral& peripheral;
    InputEvents& input;
    const Clock& clock;
    const HostName& hostName;
    Console& console;
    DefaultsStore& defaults;
    Trust& trust;
};

// The object graph, built in start-up order on the main thread and kept for the
// life of the process. The real program and the replay tool build the same one.
class Program {
public:
    static constexpr const char* kTrustMissingLine =
        "Grant Accessibility access to your terminal app (System Settings \u203a Privacy & "
        "Security \u203a Accessibility), then rerun.\n";

    Program(std::vector<std::string> arguments, ProgramPlatform platform);

    bool trusted() const { return trusted_; }
    Live& live() { return live_; }
    Receiver& receiver() { return receiver_; }

private:
    static bool checkTrust(ProgramPlatform& platform);

    std::vector<std::string> arguments_;
    bool trusted_;
    Live live_;
    Receiver receiver_;
};

}  // namespace velmora
