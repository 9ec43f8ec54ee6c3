#include "replay_session.hpp"

#include <cstdlib>

#include "script_error.hpp"

namespace velmora::replay {

namespace {

constexpr double kDefaultStart = 100;  // s of virtual uptime
constexpr const char* kDefaultCentral = "c1";

std::string centralOf(const Words& w, std::size_t& next) {
    if (w.size() > 1 && w[1].starts_with("from=")) {
        next = 2;
        const std::string central = w[1].substr(5);
        if (central.empty()) throw ScriptError("'from=' names no central");
        return central;
    }
    next = 1;
    return kDefaultCentral;
}

nlohmann::ordered_json watchJson(const std::optional<WatchInfo>& watch) {
    if (!watch) return nullptr;
    return {{"model", watch->model},
            {"os", watch->os},
            {"battery", watch->battery},
            {"charging", watch->charging},
            {"name", watch->name}};
}

}  // namespace

ReplaySession::ReplaySession(std::ostream* observations, std::ostream& output) {
    if (observations) {
        platform_.recorder.setSink([observations](const sim::SimRecorder::Observation& o) {
            *observations << o.dump() << '\n';
        });
    }
    platform_.console.setEcho([&output](std::string_view text) {
        output.write(text.data(), static_cast<std::streamsize>(text.size()));
        output.flush();
    });
}

ReplaySession::~ReplaySession() = default;

const std::vector<std::pair<std::string, ReplaySession::Command>>& ReplaySession::commands() {
    static const std::vector<std::pair<std::string, Command>> table{
        {"display", &ReplaySession::display},
        {"displays", &ReplaySession::displays},
        {"cursor", &ReplaySession::cursor},
        {"hostname", &ReplaySession::hostname},
        {"trusted", &ReplaySession::trusted},
        {"refuse-events", &ReplaySession::refuseEvents},
        {"args", &ReplaySession::args},
        {"store", &ReplaySession::store},
        {"start", &ReplaySession::startCommand},
        {"at", &ReplaySession::at},
        {"wait", &ReplaySession::wait},
        {"power", &ReplaySession::power},
        {"write", &ReplaySession::write},
        {"unsubscribe", &ReplaySession::unsubscribe},
        {"snapshot", &ReplaySession::snapshot},
    };
    return table;
}

void ReplaySession::run(const Words& words) {
    for (const auto& [name, command] : commands()) {
        if (words[0] == name) {
            (this->*command)(words);
            afterCommand();
            return;
        }
    }
    throw ScriptError("unknown command '" + words[0] + "'");
}

void ReplaySession::afterCommand() {
    if (program_) platform_.scheduler.runDue();
}

Program& ReplaySession::program() {
    if (!program_) start(kDefaultStart);
    return *program_;
}

void ReplaySession::start(double time) {
    platform_.scheduler.advanceTo(time);
    program_ = std::make_unique<Program>(
        arguments_, ProgramPlatform{platform_.mainQueue, platform_.serialQueue, platform_.peripheral,
                                    platform_.input, platform_.scheduler, platform_.hostName,
                                    platform_.console, platform_.defaults, platform_.trust});
    platform_.scheduler.runDue();
}

void ReplaySession::requireBeforeStart(const Words& w) const {
    if (program_) throw ScriptError("'" + w[0] + "' must come before start");
}

void ReplaySession::display(const Words& w) {
    w.expectCount(4, 4);
    const Rect r{w.number(1), w.number(2), w.number(3), w.number(4)};
    if (r.width <= 0 || r.height <= 0) throw ScriptError("a display needs a positive size");
    if (!displaysNamed_) displays_.clear();
    displaysNamed_ = true;
    displays_.push_back(r);
    platform_.input.setDisplays(displays_);
}

void ReplaySession::displays(const Words& w) {
    w.expectCount(1, 1);
    if (w[1] != "clear") throw ScriptError("'displays' takes only 'clear'");
    displaysNamed_ = true;
    displays_.clear();
    platform_.input.setDisplays(displays_);
}

void ReplaySession::cursor(const Words& w) {
    w.expectCount(2, 2);
    platform_.input.setCursor({w.number(1), w.number(2)});
}

void ReplaySession::hostname(const Words& w) {
    if (w.size() == 1) {
        platform_.hostName.set(std::nullopt);
    } else {
        platform_.hostName.set(w.rest(1));
    }
}

void ReplaySession::trusted(const Words& w) {
    w.expectCount(1, 1);
    platform_.trust.setTrusted(w.yesNo(1));
}

void ReplaySession::refuseEvents(const Words& w) {
    w.expectCount(1, 1);
    platform_.input.setRefuseEvents(w.yesNo(1));
}

void ReplaySession::args(const Words& w) {
    requireBeforeStart(w);
    arguments_.assign(w.all().begin() + 1, w.all().end());
}

void ReplaySession::store(const Words& w) {
    requireBeforeStart(w);
    if (w.size() < 3) throw ScriptError("'store' takes a key and a value");
    const std::string value = w.rest(2);
    if (value == "true" || value == "false") {
        platform_.defaults.seed(w[1], value == "true");
        return;
    }
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() + value.size()) {
        platform_.defaults.seed(w[1], number);
    } else {
        platform_.defaults.seed(w[1], value);
    }
}

void ReplaySession::startCommand(const Words& w) {
    requireBeforeStart(w);
    w.expectCount(0, 1);
    start(w.size() == 2 ? w.number(1) : kDefaultStart);
}

void ReplaySession::advanceTo(double time) {
    program();
    if (time < platform_.scheduler.now()) throw ScriptError("time cannot go back");
    platform_.scheduler.advanceTo(time);
}

void ReplaySession::at(const Words& w) {
    w.expectCount(1, 1);
    advanceTo(w.number(1));
}

void ReplaySession::wait(const Words& w) {
    w.expectCount(1, 1);
    const double delay = w.number(1);
    if (delay < 0) throw ScriptError("cannot wait a negative time");
    program();
    advanceTo(platform_.scheduler.now() + delay);
}

void ReplaySession::onSerialQueue(std::function<void()> task) {
    program();
    platform_.serialQueue.post(std::move(task));
}

void ReplaySession::power(const Words& w) {
    w.expectCount(1, 1);
    const long long state = w.integer(1);
    if (state < 0 || state > 5) throw ScriptError("power state must be 0 to 5");
    onSerialQueue([this, state] { platform_.peripheral.reportState(static_cast<ManagerState>(state)); });
}

void ReplaySession::write(const Words& w) {
    std::size_t next = 1;
    const std::string central = centralOf(w, next);
    std::vector<std::optional<std::vector<std::uint8_t>>> values;
    for (std::size_t i = next; i < w.size(); ++i) {
        if (w[i] == "none") {
            values.emplace_back(std::nullopt);
        } else if (w[i] == "empty") {
            values.emplace_back(std::vector<std::uint8_t>{});
        } else {
            values.emplace_back(hexBytes(w[i]));
        }
    }
    onSerialQueue([this, central, values] { platform_.peripheral.deliverWrites(central, values); });
}

void ReplaySession::unsubscribe(const Words& w) {
    std::size_t next = 1;
    const std::string central = centralOf(w, next);
    if (next != w.size()) throw ScriptError("'unsubscribe' takes only from=CENTRAL");
    onSerialQueue([this, central] { platform_.peripheral.unsubscribe(central); });
}

void ReplaySession::snapshot(const Words& w) {
    w.expectCount(0, 0);
    Live& live = program().live();
    const std::optional<Toast> toast = live.toast;
    const Point pointer = live.pointer;
    platform_.recorder.observe(
        "live", {{"phase", name(live.phase.get())},
                 {"toast", toast ? nlohmann::ordered_json(name(*toast)) : nlohmann::ordered_json()},
                 {"hovered", live.hovered.get()},
                 {"pointer", {pointer.x, pointer.y}},
                 {"aimLeft", live.aimLeft.get()},
                 {"aimUp", live.aimUp.get()},
                 {"rate", live.rate.get()},
                 {"clicks", live.clicks.get()},
                 {"watch", watchJson(live.watch)},
                 {"pinned", live.pinned.get()}});
}

}  // namespace velmora::replay
