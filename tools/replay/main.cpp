// velmora-replay: runs a script of link events and user actions against the program's
// own objects in virtual time. See the README for the script format. With --plot it also
// draws what the pointer engine made of the session as an SVG and, after the program's
// output, prints the pointer's figures.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "play_script.hpp"
#include "replay_session.hpp"
#include "session_plot.hpp"

namespace {

// The exit status for every failure here: wrong arguments, a file that cannot be opened, or a
// fault in the script.
constexpr int kScriptFault = 2;

constexpr const char* kUsage = "usage: velmora-replay [--out FILE] [--plot FILE] SCRIPT\n";

// Returns the exit status, so that callers can report and leave in one statement.
int usage(const std::string& why = {}) {
    if (!why.empty()) std::cerr << "velmora-replay: " << why << '\n';
    std::cerr << kUsage;
    return kScriptFault;
}

int help() {
    std::cout << kUsage
              << "\n"
                 "Runs SCRIPT, a recorded or hand-written session, against the program's own\n"
                 "objects in virtual time and prints what the program would print.\n"
                 "\n"
                 "  --out FILE   write one JSON observation per line to FILE\n"
                 "  --plot FILE  draw the session as an SVG picture in FILE, and print the\n"
                 "               pointer's jitter at rest and lag in moves per axis\n"
                 "  -h, --help   print this help and exit\n";
    return 0;
}

}  // namespace

// All arguments are checked before any file is opened, so a wrong command line never empties an
// existing output file.
int main(int argc, char** argv) {
    std::optional<std::string> outPath;
    std::optional<std::string> plotPath;
    std::optional<std::string> scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            return help();
        } else if (a == "--out" || a == "--plot") {
            // The word after the option is taken as its FILE whatever it looks like, even with a
            // leading dash; only a missing word is refused.
            if (i + 1 == argc) return usage(a + " needs a FILE");
            (a == "--out" ? outPath : plotPath) = argv[++i];
        } else if (a.starts_with("-") && a != "-") {
            return usage("unknown option '" + a + "'");
        } else if (scriptPath) {
            return usage("one SCRIPT only, not also '" + a + "'");
        } else {
            scriptPath = a;
        }
    }
    if (!scriptPath) return usage("no SCRIPT given");

    // Opened before the outputs, because opening those truncates them: a misspelled SCRIPT leaves
    // earlier results as they were.
    std::ifstream script(*scriptPath);
    if (!script) {
        std::cerr << *scriptPath << ": cannot be read\n";
        return kScriptFault;
    }
    std::ofstream out;
    if (outPath) {
        out.open(*outPath, std::ios::trunc);
        if (!out) {
            std::cerr << *outPath << ": cannot be written\n";
            return kScriptFault;
        }
    }

    std::ofstream plotFile;
    if (plotPath) {
        plotFile.open(*plotPath, std::ios::trunc);
        if (!plotFile) {
            std::cerr << *plotPath << ": cannot be written\n";
            return kScriptFault;
        }
    }

    velmora::replay::SessionPlot plot(*scriptPath);
    // A null pointer stands for an output that was not asked for. The streams and the plot are
    // declared earlier, so they outlive the session that is given them.
    velmora::replay::ReplaySession session(outPath ? &out : nullptr, std::cout, plotPath ? &plot : nullptr);
    // After a script fault no picture or figures are written, and the plot file stays empty.
    if (!velmora::replay::playScript(script, *scriptPath, session, std::cerr)) return kScriptFault;
    if (plotPath) {
        // Written only now, as the plot is complete once the whole script has run.
        plot.writeSvg(plotFile);
        plot.writeFigures(std::cout);
    }
    return 0;
}
