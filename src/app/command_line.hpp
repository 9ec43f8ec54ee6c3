#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// What the process was asked to do. Options start with "--" (and -h is --help); every
// other argument is a setting (a bare number for the speed, steady=, quick=, secure=)
// and is kept as given.
struct CommandLine {
    enum class Action { run, help, version, fail };

    Action action = Action::run;
    // For run: the settings arguments, in order, without the options.
    std::vector<std::string> settingsArguments;
    // For run: where to record the session, when asked.
    std::optional<std::string> recordPath;
    // For help and version: the text for standard output. For fail: for standard error.
    std::string message;
};

inline constexpr int kCommandLineFault = 2;  // exit status of a fail

// `arguments` excludes the program path. The first -h, --help, --version or faulty option
// decides; the rest is not looked at.
CommandLine parseCommandLine(std::span<const std::string> arguments);

// For anything but run: prints the message where it belongs; the exit status.
int finish(const CommandLine& command);

std::string usageText();
std::string versionText();

}  // namespace velmora
