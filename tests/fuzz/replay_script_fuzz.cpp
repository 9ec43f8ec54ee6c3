// libFuzzer target for velmora-replay's script reader: any text either runs to its end
// or stops at its first fault with one line NAME:LINE: reason; nothing else escapes, and
// no script runs for ever.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "play_script.hpp"
#include "replay_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream observations;
    std::ostringstream output;
    std::ostringstream errors;
    velmora::replay::ReplaySession session(&observations, output);
    const bool ran = velmora::replay::playScript(script, "fuzz", session, errors);

    static const std::regex faultLine("fuzz:[1-9][0-9]*: [^\n]+\n");
    if (ran ? !errors.str().empty() : !std::regex_match(errors.str(), faultLine)) {
        std::fprintf(stderr, "replay script: unexpected report: %s\n", errors.str().c_str());
        __builtin_trap();
    }
    return 0;
}
