/*
 * Turns the program's arguments into a CommandLine and builds the texts it may carry.
 * parseCommandLine goes through them once, from left to right: help, version and faults return at
 * once with a finished message, dropping what was collected so far, while a pass that reaches the
 * end yields a run with its settings and record path. finish() then prints the message of anything
 * but a run and gives the exit status. Settings are passed on unchecked.
 */
#include "app/command_line.hpp"

#include <cstdio>

#include "pointer/pointer_settings.hpp"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must name the project version"
#endif

namespace velmora {

namespace {

constexpr const char* kRecordOption = "--record";

std::string number(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 2.0 reads 2 and 1.50 reads 1.5;
    // its longest result fits well within 32 characters.
    const int length = std::snprintf(text, sizeof text, "%g", value);
    return {text, static_cast<std::size_t>(length)};
}

CommandLine fail(const std::string& why) {
    CommandLine c;
    c.action = CommandLine::Action::fail;
    c.message = "velmora: " + why + "\nTry 'velmora --help' for more information.\n";
    return c;
}

CommandLine answer(CommandLine::Action action, std::string text) {
    CommandLine c;
    c.action = action;
    c.message = std::move(text);
    return c;
}

}  // namespace

std::string usageText() {
    // The figures come from a default-constructed PointerSettings, so the help follows a changed
    // default by itself.
    const PointerSettings defaults;
    return "Usage: velmora [SPEED] [steady=NUMBER] [quick=NUMBER] [secure=1] [input=MEANS]\n"
           "               [adapter=ADAPTER] [--record FILE]\n"
           "       velmora -h | --help | --version\n"
           "\n"
           "Turns a watch into an air mouse: the watch app connects over Bluetooth LE and\n"
           "Velmora moves and clicks the pointer. A tray icon and a panel at the top of the\n"
           "screen show the link and the watch.\n"
           "\n"
           "Settings (the command line wins over stored values):\n"
           "  SPEED            a bare number: the pointer speed, above 0 (default " +
           number(defaults.speed) +
           ")\n"
           "  steady=NUMBER    steadiness: the smoothing's cut-off at rest in Hz (default " +
           number(defaults.steady) +
           ")\n"
           "  quick=NUMBER     how fast smoothing gives way during quick moves (default " +
           number(defaults.quick) +
           ")\n"
           "  secure=1         accept the watch's writes only over a paired, encrypted link\n"
           "  input=MEANS      how pointer events reach the session: auto (default) picks\n"
           "                   x11 (XTEST), wlroots (a virtual pointer), kde (KWin's fake\n"
           "                   input) or portal (the desktop portal), in that order\n"
           "  adapter=ADAPTER  the Bluetooth adapter to use, by name (hci1) or address;\n"
           "                   by default the first with Bluetooth Low Energy\n"
           "\n"
           "Options:\n"
           "  --record FILE    write every link event to FILE as a replay script; play it\n"
           "                   back with velmora-replay, plot it with velmora-replay --plot\n"
           "  --version        print the version and exit\n"
           "  -h, --help       print this help and exit\n"
           "\n"
           "Stored settings live in $XDG_CONFIG_HOME/velmora/velmora.conf (by default\n"
           "~/.config/velmora/velmora.conf): speed, steady, quick, pinned, secure, input\n"
           "and adapter.\n";
}

int finish(const CommandLine& command) {
    const bool fault = command.action == CommandLine::Action::fail;
    // fputs adds no newline, so each message brings its own.
    std::fputs(command.message.c_str(), fault ? stderr : stdout);
    return fault ? kCommandLineFault : 0;
}

std::string versionText() { return std::string("velmora ") + VELMORA_VERSION + "\n"; }

CommandLine parseCommandLine(std::span<const std::string> arguments) {
    CommandLine c;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Tested before the check for --, which would otherwise file -h under the settings. Other
        // single-dash arguments, such as -x, do go there.
        if (a == "-h") {
            return answer(CommandLine::Action::help, usageText());
        } else if (!a.starts_with("--")) {
            c.settingsArguments.push_back(a);
        } else if (a == "--help") {
            return answer(CommandLine::Action::help, usageText());
        } else if (a == "--version") {
            return answer(CommandLine::Action::version, versionText());
        } else if (a == kRecordOption || a.starts_with(std::string(kRecordOption) + "=")) {
            // Joined is --record=FILE, split at the first = only, so --record=a=b.txt gives
            // a=b.txt. The separate form takes the next argument whatever it looks like, even
            // --help; the check for a last argument must come first, or ++i would index past the
            // end.
            const bool joined = a != kRecordOption;
            if (!joined && i + 1 == arguments.size()) return fail("--record needs a FILE");
            std::string path = joined ? a.substr(a.find('=') + 1) : arguments[++i];
            if (path.empty()) return fail("--record needs a FILE");
            // A repeated --record replaces the earlier path.
            c.recordPath = std::move(path);
        } else {
            // A bare -- ends up here too; it does not mark the end of the options.
            return fail("unknown option '" + a + "'");
        }
    }
    return c;
}

}  // namespace velmora
