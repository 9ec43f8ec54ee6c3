/*
 * Carries out script commands by looking up the first word in a table of member functions, calling
 * the match and then running whatever is due on the virtual clock. Commands set simulated platform
 * state, move time, post link events to the serial queue, or read and press what the program
 * shows. The program is built on demand: the first command that needs it starts it at the default
 * time, and from then on `args`, `store` and `start` are refused. A command that cannot be carried
 * out ends in a ScriptError.
 */
#include "replay_session.hpp"

#include <cstdlib>

#include "notch/palette.hpp"
#include "notch/watch_card.hpp"
#include "script_error.hpp"

namespace velmora::replay {

namespace {

constexpr double kDefaultStart = 100;  // s of virtual uptime
// Beyond this the frame count overflows and a double no longer tells one tick from the next.
constexpr double kLatestTime = 1e12;  // s of virtual uptime

// The comparison is negated so that NaN, which compares false with everything, is refused as well.
double withinUptime(double time) {
    if (!(time <= kLatestTime)) throw ScriptError("time beyond 1e12 s of uptime");
    return time;
}
constexpr const char* kDefaultCentral = "c1";
constexpr const char* kPermissionsUrl = "file:///usr/share/doc/velmora/README.md#permissions";

// Reads the optional `from=` word and sets `next` to the index of the first word after it. `write
// from=c2 0a` gives "c2" and 2; `write 0a` gives "c1" and 1.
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

// Without a watch this is a JSON null, so the snapshot keeps its `watch` key either way.
nlohmann::ordered_json watchJson(const std::optional<WatchInfo>& watch) {
    if (!watch) return nullptr;
    return {{"model", watch->model},
            {"os", watch->os},
            {"battery", watch->battery},
            {"charging", watch->charging},
            {"name", watch->name}};
}

}  // namespace

ReplaySession::ReplaySession(std::ostream* observations, std::ostream& output, SessionPlot* plot)
    : plot_(plot) {
    // The sink is installed only when someone listens. It holds the bare pointers, so the stream
    // and the plot must outlive the session.
    if (observations || plot) {
        platform_.recorder.setSink([observations, plot](const sim::SimRecorder::Observation& o) {
            if (observations) *observations << o.dump() << '\n';
            if (plot) plot->observe(o);
        });
    }
    // Flushing after each piece gets text without a newline out at once. `output` is held by
    // reference and must live as long as the session.
    platform_.console.setEcho([&output](std::string_view text) {
        output.write(text.data(), static_cast<std::streamsize>(text.size()));
        output.flush();
    });
}

ReplaySession::~ReplaySession() = default;

// Built once, on the first call, and shared by every session, since it holds member pointers and
// no object. A new command needs an entry here besides its declaration.
const std::vector<std::pair<std::string, ReplaySession::Command>>& ReplaySession::commands() {
    static const std::vector<std::pair<std::string, Command>> table{
        {"display", &ReplaySession::display},
        {"displays", &ReplaySession::displays},
        {"cursor", &ReplaySession::cursor},
        {"hostname", &ReplaySession::hostname},
        {"trusted", &ReplaySession::trusted},
        {"refuse-events", &ReplaySession::refuseEvents},
        {"screen", &ReplaySession::screen},
        {"mouse", &ReplaySession::mouse},
        {"login", &ReplaySession::login},
        {"bundle", &ReplaySession::bundle},
        {"args", &ReplaySession::args},
        {"store", &ReplaySession::store},
        {"start", &ReplaySession::startCommand},
        {"at", &ReplaySession::at},
        {"wait", &ReplaySession::wait},
        {"power", &ReplaySession::power},
        {"write", &ReplaySession::write},
        {"unsubscribe", &ReplaySession::unsubscribe},
        {"pairing", &ReplaySession::pairing},
        {"snapshot", &ReplaySession::snapshot},
        {"menu", &ReplaySession::menu},
        {"choose", &ReplaySession::choose},
        {"pin-button", &ReplaySession::pinButton},
        {"panel-button", &ReplaySession::panelButton},
        {"card", &ReplaySession::card},
    };
    return table;
}

// The line must have a first word, as words[0] is read without a check. When a command throws,
// afterCommand() is skipped and the error goes straight to the caller.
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
    // Setup commands before the start leave program_ null; this check keeps them from running
    // scheduled work or starting the program.
    if (program_) platform_.scheduler.runDue();
}

// Any command that comes through here starts the program at 100 s if the script has not done so.
// Settings meant to be in place at the start must therefore come before the first such command.
Program& ReplaySession::program() {
    if (!program_) start(kDefaultStart);
    return *program_;
}

Surfaces& ReplaySession::surfaces() {
    // Called for its effect: start() fills surfaces_ together with program_, so the pointer is set
    // afterwards.
    program();
    return *surfaces_;
}

void ReplaySession::start(double time) {
    auto& p = platform_;
    // The clock moves first, so that the program is built at its start time and what it schedules
    // counts from there.
    p.scheduler.advanceTo(time);
    // Snapshots read the live figures at any moment, shown on the card or not.
    const ProgramPlatform programPlatform{p.mainQueue, p.serialQueue, p.peripheral, p.input,
                                          p.scheduler, p.hostName, p.console, p.defaults, p.trust,
                                          {}, &p.pairingAgent, true};
    program_ = std::make_unique<Program>(arguments_, programPlatform);
    // Nothing has run on the serial queue yet.
    if (plot_) program_->receiver().engine().setSampleObserver(plot_);
    // The surfaces take a reference to the program, so they are made after it. The members are
    // declared in the order platform, program, surfaces, and are destroyed the other way round, so
    // neither outlives what it refers to.
    surfaces_ = std::make_unique<Surfaces>(
        *program_, programPlatform,
        SurfacesPlatform{{p.screens, p.mouse, p.hoverTimer, p.panel, p.scheduler, p.mainQueue},
                         p.statusItem,
                         p.bundle,
                         p.loginItem,
                         p.urlOpener,
                         p.aboutWindow,
                         p.termination,
                         kPermissionsUrl});
    // Runs what the construction left due at the start time, before the command that caused the
    // start goes on.
    p.scheduler.runDue();
}

// The arguments are handed over when the program is constructed, so a later change would not reach
// it. The same check stops a second `start`, even when the first one came about through another
// command.
void ReplaySession::requireBeforeStart(const Words& w) const {
    if (program_) throw ScriptError("'" + w[0] + "' must come before start");
}

void ReplaySession::display(const Words& w) {
    w.expectCount(4, 4);
    const Rect r{w.number(1), w.number(2), w.number(3), w.number(4)};
    // Only the size is limited; X and Y may be negative.
    if (r.width <= 0 || r.height <= 0) throw ScriptError("a display needs a positive size");
    if (!displaysNamed_) displays_.clear();
    displaysNamed_ = true;
    displays_.push_back(r);
    // The whole list is passed each time, so displays add up over commands: after two `display`
    // lines the input gets a list of two.
    platform_.input.setDisplays(displays_);
}

void ReplaySession::displays(const Words& w) {
    w.expectCount(1, 1);
    if (w[1] != "clear") throw ScriptError("'displays' takes only 'clear'");
    // Leaves an empty list, and later `display` commands build on that.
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
        // Without a word after it the command takes the name away, which is not the same as
        // setting one.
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

void ReplaySession::screen(const Words& w) {
    // The size counts the command word itself: five words are X Y W H alone, seven have both
    // options, in either order.
    if (w.size() < 5 || w.size() > 7) throw ScriptError("'screen' takes X Y W H [inset=T] [aux=L,R]");
    const Rect frame{w.number(1), w.number(2), w.number(3), w.number(4)};
    if (frame.width <= 0 || frame.height <= 0) throw ScriptError("a screen needs a positive size");
    double inset = 0;
    std::optional<double> auxLeft;
    std::optional<double> auxRight;
    for (std::size_t i = 5; i < w.size(); ++i) {
        if (w[i].starts_with("inset=")) {
            // Wrapping the piece after the `=` in Words puts it through the same number parser as
            // a whole word. `inset=32` gives 32.
            inset = Words(w[i].substr(6)).number(0);
        } else if (w[i].starts_with("aux=") && w[i].find(',') != std::string::npos) {
            // `aux=600,620` is cut at the first comma into 600 and 620. Without a comma the word
            // falls through to the error below.
            const std::string widths = w[i].substr(4);
            const auto comma = widths.find(',');
            auxLeft = Words(widths.substr(0, comma)).number(0);
            auxRight = Words(widths.substr(comma + 1)).number(0);
        } else {
            throw ScriptError("'" + w[i] + "' is neither inset=T nor aux=L,R");
        }
    }
    // The first `screen` clears the screens the platform already holds, later ones add to the
    // script's own. This comes after all parsing, so a faulty line leaves the screens as they
    // were.
    if (!screensNamed_) platform_.screens.clear();
    screensNamed_ = true;
    platform_.screens.add(frame, inset, auxLeft, auxRight);
}

void ReplaySession::mouse(const Words& w) {
    w.expectCount(2, 2);
    platform_.mouse.set({w.number(1), w.number(2)});
}

void ReplaySession::login(const Words& w) {
    w.expectCount(1, 1);
    static const std::vector<std::pair<std::string, LoginItemStatus>> statuses{
        {"enabled", LoginItemStatus::enabled},
        {"not-registered", LoginItemStatus::notRegistered},
        {"requires-approval", LoginItemStatus::requiresApproval},
        {"not-found", LoginItemStatus::notFound},
    };
    // `fail` is not a status: it sets a separate flag and leaves the status alone. No command
    // passes false to setFailing.
    if (w[1] == "fail") {
        platform_.loginItem.setFailing(true);
        return;
    }
    for (const auto& [text, status] : statuses) {
        if (w[1] == text) {
            platform_.loginItem.setStatus(status);
            return;
        }
    }
    throw ScriptError("'" + w[1] + "' is not a login-item status");
}

void ReplaySession::bundle(const Words& w) {
    w.expectCount(1, 1);
    if (w[1] != "app" && w[1] != "bare") throw ScriptError("'bundle' takes app or bare");
    platform_.bundle.setInstalledApplication(w[1] == "app");
}

void ReplaySession::args(const Words& w) {
    requireBeforeStart(w);
    // Skips the command word and replaces what an earlier `args` set; `args` alone empties the
    // list.
    arguments_.assign(w.all().begin() + 1, w.all().end());
}

void ReplaySession::store(const Words& w) {
    requireBeforeStart(w);
    if (w.size() < 3) throw ScriptError("'store' takes a key and a value");
    const std::string value = w.rest(2);
    // The type stored follows from the text: true and false become booleans, a text that is a
    // number from end to end becomes a double, and the rest stays a string.
    if (value == "true" || value == "false") {
        platform_.defaults.preload(w[1], value == "true");
        return;
    }
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so the value is a number only if it got
    // to the end. `30` is stored as a double, `30 s` as text. Forms such as `0x10` and `inf` are
    // numbers to strtod too.
    if (end == value.c_str() + value.size()) {
        platform_.defaults.preload(w[1], number);
    } else {
        platform_.defaults.preload(w[1], value);
    }
}

void ReplaySession::startCommand(const Words& w) {
    requireBeforeStart(w);
    w.expectCount(0, 1);
    // The limits given to expectCount leave out the command word while size() includes it, so a
    // size of 2 means that one time was given.
    start(w.size() == 2 ? withinUptime(w.number(1)) : kDefaultStart);
}

void ReplaySession::advanceTo(double time) {
    // Starts first, so that there is a current time to compare with: a script that opens with `at
    // 50` starts at 100 s and then fails here. The present time itself is allowed.
    program();
    if (time < platform_.scheduler.now()) throw ScriptError("time cannot go back");
    platform_.scheduler.advanceTo(withinUptime(time));
}

void ReplaySession::at(const Words& w) {
    w.expectCount(1, 1);
    advanceTo(w.number(1));
}

void ReplaySession::wait(const Words& w) {
    w.expectCount(1, 1);
    const double delay = w.number(1);
    if (delay < 0) throw ScriptError("cannot wait a negative time");
    // The start has to come before now() is read; otherwise the delay would be added to the clock
    // as it stood before the start.
    program();
    advanceTo(platform_.scheduler.now() + delay);
}

// The common way in for link events. It starts the program, which also attaches the plot's
// observer, and lets the first event fix the plot's time zero even if it brings no sample. The
// tasks hold copies of their words, so they do not depend on the command still running.
void ReplaySession::onSerialQueue(std::function<void()> task) {
    program();
    if (plot_) plot_->eventAt(platform_.scheduler.now());
    platform_.serialQueue.post(std::move(task));
}

void ReplaySession::power(const Words& w) {
    w.expectCount(1, 1);
    const long long state = w.integer(1);
    // Checked before the cast in the task, so that no number outside 0 to 5 is turned into a
    // ManagerState.
    if (state < 0 || state > 5) throw ScriptError("power state must be 0 to 5");
    onSerialQueue([this, state] { platform_.peripheral.reportState(static_cast<ManagerState>(state)); });
}

void ReplaySession::write(const Words& w) {
    std::size_t next = 1;
    const std::string central = centralOf(w, next);
    // Keeps a write without a value apart from one with zero bytes: `none` is an empty optional,
    // `empty` an optional holding an empty vector.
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
    // All values of the line go out in one delivery, in the order written. They are parsed before
    // the post, so a bad word means that none is delivered.
    onSerialQueue([this, central, values] { platform_.peripheral.deliverWrites(central, values); });
}

void ReplaySession::unsubscribe(const Words& w) {
    std::size_t next = 1;
    const std::string central = centralOf(w, next);
    // Catches extra words as well as a first word that does not begin with `from=`, for which
    // centralOf left `next` at 1.
    if (next != w.size()) throw ScriptError("'unsubscribe' takes only from=CENTRAL");
    onSerialQueue([this, central] { platform_.peripheral.unsubscribe(central); });
}

void ReplaySession::pairing(const Words& w) {
    constexpr const char* kForms = "'pairing' takes ask [passkey=N] NAME, cancel, show CODE NAME or pin NAME";
    if (w.size() < 2) throw ScriptError(kForms);
    // The tasks below take the agent by reference. It belongs to platform_, which lives as long as
    // the session.
    auto& agent = platform_.pairingAgent;
    if (w[1] == "cancel") {
        w.expectCount(1, 1);
        return onSerialQueue([&agent] { agent.cancel(); });
    }
    if (w[1] == "ask") {
        std::optional<std::uint32_t> passkey;
        // Index of the first word of the device name: 2, or 3 after a passkey. `pairing ask
        // passkey=42 My Watch` gives passkey 42 and the name from `My` on.
        std::size_t name = 2;
        if (w.size() > 2 && w[2].starts_with("passkey=")) {
            const long long value = Words(w[2].substr(8)).integer(0);
            if (value < 0 || value > 999999) throw ScriptError("a passkey is 0 to 999999");
            passkey = static_cast<std::uint32_t>(value);
            name = 3;
        }
        // Also catches a passkey with no name after it.
        if (w.size() <= name) throw ScriptError(kForms);
        const std::string device = w.rest(name);
        return onSerialQueue([&agent, device, passkey] { agent.request(device, passkey); });
    }
    // A `show` or `pin` with too few words fails these conditions and ends in the usage error at
    // the bottom.
    if (w[1] == "show" && w.size() >= 4) {
        const std::string code = w[2];
        const std::string device = w.rest(3);
        return onSerialQueue([&agent, device, code] { agent.showCode(device, code); });
    }
    if (w[1] == "pin" && w.size() >= 3) {
        const std::string device = w.rest(2);
        return onSerialQueue([&agent, device] { agent.refuse(device); });
    }
    throw ScriptError(kForms);
}

void ReplaySession::snapshot(const Words& w) {
    w.expectCount(0, 0);
    Live& live = program().live();
    const std::optional<Toast> toast = live.toast;
    const Point pointer = live.pointer;
    // A missing toast, watch or Bluetooth state is written as null instead of being left out, so
    // every snapshot has the same keys in the same order.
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
                 {"pinned", live.pinned.get()},
                 {"mode", name(surfaces().notch().mode())},
                 {"body", {surfaces().notch().body().width, surfaces().notch().body().height}},
                 {"panelTakesClicks", surfaces().notch().panelTakesClicks()},
                 {"icon", platform_.statusItem.describeIcon()},
                 {"bluetooth", live.bluetooth.get() ? nlohmann::ordered_json(static_cast<int>(*live.bluetooth.get()))
                                                    : nlohmann::ordered_json()}});
}

void ReplaySession::menu(const Words& w) {
    w.expectCount(0, 0);
    // Makes sure the program and its surfaces exist before the menu is opened.
    surfaces();
    platform_.statusItem.openAndObserve();
}

void ReplaySession::choose(const Words& w) {
    if (w.size() < 2) throw ScriptError("'choose' takes TITLE > TITLE...");
    std::vector<std::string> path;
    const std::string rest = w.rest(1);
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find('>', start);
        // For the last title `end` is npos, and substr cuts the oversized count at the end of the
        // string. `A > B > C` gives three titles, each passed through Words by itself.
        path.push_back(Words(rest.substr(start, end - start)).rest(0));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    surfaces();
    // A returned value is the reason the choice failed, and it becomes the script's error.
    if (const auto why = platform_.statusItem.choose(path)) throw ScriptError(*why);
}

void ReplaySession::pinButton(const Words& w) {
    w.expectCount(0, 0);
    // A refused press is an error, so a script cannot go on as if the button had worked.
    if (!surfaces().notch().pressPinButton()) {
        throw ScriptError("the pin button cannot be pressed now");
    }
}

void ReplaySession::panelButton(const Words& w) {
    if (w.size() < 2) throw ScriptError("'panel-button' takes TITLE");
    const std::string wanted = w.rest(1);
    for (const PairingButton button : {PairingButton::pair, PairingButton::dontPair}) {
        // Compares with the titles the program itself uses, so a script must spell the button as
        // the panel does.
        if (wanted != title(button)) continue;
        if (!surfaces().notch().pressPairingButton(button)) {
            throw ScriptError("the panel's " + wanted + " button cannot be pressed now");
        }
        return;
    }
    throw ScriptError("the panel has no button '" + wanted + "'");
}

void ReplaySession::card(const Words& w) {
    w.expectCount(0, 0);
    surfaces();
    // Built afresh from the live state at this moment, not read back from the surfaces.
    const WatchCard c = watchCard(program().live());
    // Made an array explicitly, because a default JSON value is null and a card without rows would
    // then not show an empty list.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& row : c.rows) rows.push_back({{"symbol", row.symbol}, {"text", row.text}});
    platform_.recorder.observe(
        "card", {{"title", c.title},
                 {"details", c.details},
                 {"dot", colorName(c.dot)},
                 {"map", {{"active", c.map.active}, {"pointer", {c.map.pointer.x, c.map.pointer.y}}}},
                 {"rows", rows}});
}

}  // namespace velmora::replay
