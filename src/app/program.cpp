/*
 * Builds the lasting objects through initialisers that run in the header's member order, so
 * arguments_ is filled before PointerSettings reads it and the trust and accessory steps finish
 * before live_ exists.
 */
#include "app/program.hpp"

namespace velmora {

Program::Program(std::vector<std::string> arguments, ProgramPlatform platform)
    : arguments_(std::move(arguments)),
      trusted_(checkTrustThenBecomeAccessory(platform)),
      live_(platform.mainQueue, platform.defaults),
      receiver_(live_, PointerSettings::load(arguments_, platform.defaults),
                {platform.serialQueue, platform.mainQueue, platform.peripheral, platform.input,
                 platform.clock, platform.hostName, platform.console}) {
    if (platform.pairingAgent)
        pairingPrompt_ = std::make_unique<PairingPrompt>(live_, *platform.pairingAgent, platform.serialQueue,
                                                         platform.mainQueue);
}

bool Program::checkTrustThenBecomeAccessory(ProgramPlatform& platform) {
    const bool trusted = platform.trust.isTrusted(true);
    // An untrusted process only gets this line: construction goes on and trusted() later reports
    // false.
    if (!trusted) platform.console.write(platform.trust.advice().startupLine + "\n");
    if (platform.becomeAccessory) platform.becomeAccessory();
    return trusted;
}

}  // namespace velmora
