// velmora-replay: runs a script of link events and user actions against the program's
// own objects in virtual time. See the README for the script format. With --plot it also
// draws what the pointer engine made of the session as an SVG.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "play_script.hpp"
#include "replay_session.hpp"
#include "session_plot.hpp"

namespace {

constexpr int kScriptFault = 2;

int usage() {
    std::cerr << "usage: velmora-replay [--out FILE] [--plot FILE] SCRIPT\n";
    return kScriptFault;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> outPath;
    std::optional<std::string> plotPath;
    std::optional<std::string> scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (a == "--plot" && i + 1 < argc) {
            plotPath = argv[++i];
        } else if (!a.starts_with("--") && !scriptPath) {
            scriptPath = a;
        } else {
            return usage();
        }
    }
    if (!scriptPath) return usage();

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
    velmora::replay::ReplaySession session(outPath ? &out : nullptr, std::cout, plotPath ? &plot : nullptr);
    if (!velmora::replay::playScript(script, *scriptPath, session, std::cerr)) return kScriptFault;
    if (plotPath) plot.writeSvg(plotFile);
    return 0;
}
