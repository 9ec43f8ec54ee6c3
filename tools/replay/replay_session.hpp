#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "app/surfaces.hpp"
#include "platform/sim/sim_platform.hpp"
#include "session_plot.hpp"
#include "words.hpp"

namespace velmora::replay {

// Runs one script's commands against the program's own objects on the simulated
// platform. Holds no behaviour of the product: it only sets the platform's state,
// moves virtual time, delivers link events and reads what the program shows.
class ReplaySession {
public:
    // Observations go to `observations` (may be null); the program's output to `output`;
    // what the plot draws to `plot` (may be null).
    ReplaySession(std::ostream* observations, std::ostream& output, SessionPlot* plot = nullptr);
    ~ReplaySession();

    // Throws ScriptError for a bad command.
    void run(const Words& words);

    // Before the first command: the repeating timers never sleep, as they did before
    // they could; tests compare the two.
    void keepTimersAwake() { platform_.scheduler.keepRepeatingWorkAwake(); }

private:
    using Command = void (ReplaySession::*)(const Words&);
    static const std::vector<std::pair<std::string, Command>>& commands();

    Program& program();
    void start(double time);
    void afterCommand();

    void display(const Words& w);
    void displays(const Words& w);
    void cursor(const Words& w);
    void hostname(const Words& w);
    void trusted(const Words& w);
    void refuseEvents(const Words& w);
    void screen(const Words& w);
    void mouse(const Words& w);
    void login(const Words& w);
    void bundle(const Words& w);
    void args(const Words& w);
    void store(const Words& w);
    void startCommand(const Words& w);
    void at(const Words& w);
    void wait(const Words& w);
    void power(const Words& w);
    void write(const Words& w);
    void unsubscribe(const Words& w);
    void pairing(const Words& w);
    void snapshot(const Words& w);
    void menu(const Words& w);
    void choose(const Words& w);
    void pinButton(const Words& w);
    void panelButton(const Words& w);
    void card(const Words& w);

    Surfaces& surfaces();
    void requireBeforeStart(const Words& w) const;
    void advanceTo(double time);
    void onSerialQueue(std::function<void()> task);

    sim::SimPlatform platform_;
    SessionPlot* plot_;
    std::vector<std::string> arguments_;
    bool displaysNamed_ = false;
    std::vector<Rect> displays_;
    bool screensNamed_ = false;
    std::unique_ptr<Program> program_;
    std::unique_ptr<Surfaces> surfaces_;
};

}  // namespace velmora::replay
