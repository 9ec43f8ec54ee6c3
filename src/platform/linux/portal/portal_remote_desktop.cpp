/*
 * Drives a remote desktop session of the portal over D-Bus, from asking the user to sending
 * pointer calls. open() connects and posts serve() to the queue; ask() then chains the portal's
 * requests, each sent from the Response to the one before. started() checks what was shared, and
 * the grant is given only once placeStreams() has picked the main display. From then on pointer
 * calls go out one by one, until refuse() ends the attempt and askAgain() may start another.
 * Counters number the attempts, monitor readings and pointer sessions, so that late answers to
 * older ones are ignored.
 */
#include "platform/linux/portal/portal_remote_desktop.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <type_traits>
#include <variant>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/linux/base/bus_names.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/failure_report.hpp"
#include "platform/linux/base/queue_bus_source.hpp"
#include "platform/linux/portal/mutter_display_config.hpp"
#include "platform/linux/portal/portal_main_stream.hpp"
#include "platform/linux/portal/portal_pointer_calls.hpp"
#include "platform/linux/portal/portal_request.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kRemoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
constexpr char kWhere[] = "the desktop portal";
constexpr int kMessagesPerTurn = 64;  // then the queue's other work gets its turn

constexpr std::uint32_t kPointerDevice = 2;
constexpr std::uint32_t kMonitorSource = 1;
constexpr std::uint32_t kCursorAsMetadata = 4;
constexpr std::uint32_t kPersistUntilRevoked = 2;
constexpr std::uint32_t kVerticalAxis = 0;
// RemoteDesktop's first version with persist_mode and restore_token.
constexpr std::uint32_t kPersistingVersion = 2;

constexpr std::uint32_t kResponseSuccess = 0;
constexpr std::uint32_t kResponseCancelled = 1;

using Vardict = std::map<std::string, sdbus::Variant>;
using Streams = std::vector<sdbus::Struct<std::uint32_t, Vardict>>;
using Pair = sdbus::Struct<std::int32_t, std::int32_t>;

constexpr char kAskAgain[] = "choose \u201cAllow Velmora to Move the Pointer\u2026\u201d in its menu to be asked again";

// Nothing when the key is absent or holds another type; get() would throw on a mismatch, so the
// type is checked first.
std::optional<Pair> pairOf(const Vardict& options, const char* key) {
    const auto found = options.find(key);
    if (found == options.end() || !found->second.containsValueOfType<Pair>()) return std::nullopt;
    return found->second.get<Pair>();
}

// A stream without a size is left out, while one without a position is kept with none. An absent
// or oddly typed list gives no streams, which started() refuses.
std::vector<PortalStream> streamsOf(const Vardict& results) {
    std::vector<PortalStream> streams;
    const auto found = results.find("streams");
    if (found == results.end() || !found->second.containsValueOfType<Streams>()) return streams;
    for (const auto& stream : found->second.get<Streams>()) {
        const std::uint32_t node = std::get<0>(stream);
        const Vardict& properties = std::get<1>(stream);
        const auto size = pairOf(properties, "size");
        if (!size) continue;  // nothing to place the pointer on
        PortalStream placed{node, std::nullopt, {double(std::get<0>(*size)), double(std::get<1>(*size))}};
        if (const auto position = pairOf(properties, "position"))
            placed.position = Point{double(std::get<0>(*position)), double(std::get<1>(*position))};
        streams.push_back(placed);
    }
    return streams;
}

// "1280 × 720 at 1920, 0"
std::string described(const PortalStream& stream) {
    const auto whole = [](double v) { return std::to_string(std::lround(v)); };
    std::string text = whole(stream.size.width) + " \u00d7 " + whole(stream.size.height);
    if (stream.position) text += " at " + whole(stream.position->x) + ", " + whole(stream.position->y);
    return text;
}

// What to say of a main display not picked as the desktop's primary monitor; `why` is
// why the desktop named none.
std::string mainStreamLine(MainStreamRule rule, const PortalStream& main, const std::string& why) {
    switch (rule) {
        case MainStreamRule::primary:
            break;
        case MainStreamRule::primaryNotShared:
            return "the desktop's primary monitor is not among the monitors shared in its dialog, so the aim's centre "
                   "is the first one shared (" + described(main) + ")";
        case MainStreamRule::layoutOrigin:
            return "the desktop does not say which monitor is primary (" + why +
                   "), so the aim's centre is the shared monitor at the layout's origin (" + described(main) + ")";
        case MainStreamRule::firstStream:
            return "the desktop does not say which monitor is primary (" + why +
                   ") and no shared monitor is at the layout's origin, so the aim's centre is the first one shared (" +
                   described(main) + ")";
    }
    return {};
}

template <typename T>
std::optional<T> valueOf(const Vardict& results, const char* key) {
    const auto found = results.find(key);
    if (found == results.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}

}  // namespace

// placeStreams() alone turns asking into granted. refuse() can follow either state, since a
// granted session may still be closed or lose its bus.
enum class Grant { asking, granted, refused };

struct PortalRemoteDesktop::Impl {
    Impl(EventLoopQueue& queue, PortalRemoteDesktop::Options kept, std::unique_ptr<sdbus::IConnection> bus, std::string portalOwner,
         std::uint32_t portalVersion)
        : loop(queue), options(std::move(kept)), connection(std::move(bus)), owner(std::move(portalOwner)),
          version(portalVersion), unique(connection->getUniqueName()),
          portal(sdbus::createProxy(*connection, owner, kPortalPath)) {}

    void serve();
    void ask(bool persist);
    // Calls `method` with a fresh handle token added to `options`; `answered` gets the
    // Response's results when it says success.
    void request(const char* interface, const char* method, std::optional<sdbus::ObjectPath> session,
                 Vardict callOptions, std::function<void(const Vardict&)> answered,
                 std::optional<std::string> parentWindow = std::nullopt);
    void onResponse(sdbus::Message& message, unsigned attempt, const std::function<void(const Vardict&)>& answered);
    void onCallFailed(const sdbus::Error& error, unsigned attempt);
    void started(const Vardict& results);
    void readMonitors();
    void placeStreams(const MutterDisplayConfig::Reading& reading);
    void openCast();
    void refuse(const std::string& line);
    void closeSession();
    void pointer(const PortalPointerCall& call);
    void send(const PortalPointerCall& call);
    void forgetPointerCalls();
    // A Response or failed call counts only for the newest attempt and only while that is
    // undecided; refusing changes the grant, which is enough to silence the rest of the attempt.
    bool current(unsigned attempt) const { return attempt == attempts && grant.load() == Grant::asking; }
    std::string nextToken() { return "velmora" + std::to_string(++tokens); }

    EventLoopQueue& loop;
    PortalRemoteDesktop::Options options;
    // Declared before the proxy, the display configuration, the matches and the source, which use
    // it: members are built in this order and destroyed in reverse, so the connection outlives
    // them.
    std::unique_ptr<sdbus::IConnection> connection;
    const std::string owner;  // the portal's unique name: the only sender of its answers
    const std::uint32_t version;
    const std::string unique;
    std::unique_ptr<sdbus::IProxy> portal;
    // Atomic, because askAgain() claims the change from refused to asking in one step, before its
    // work reaches the queue.
    std::atomic<Grant> grant{Grant::asking};
    PortalDisplays displays;
    // The streams of the grant given or being placed; empty while asking.
    std::vector<PortalStream> streams;
    std::unique_ptr<MutterDisplayConfig> displayConfig;  // absent when it cannot be watched
    std::string displayConfigError;
    unsigned readings = 0;                  // only the newest reading places the streams
    std::optional<MainStreamRule> ruleSaid;  // the rule said last, so that each is said once

    bool persisting = false;
    bool busLost = false;
    unsigned attempts = 0;
    unsigned tokens = 0;
    std::optional<sdbus::ObjectPath> session;
    sdbus::Slot responseMatch;
    sdbus::Slot closedMatch;
    std::optional<QueueBusSource> source;  // from serve() on
    PortalPointerCalls pointerCalls;
    unsigned pointerSessions = 0;  // an answer for an older session moves nothing on
};

PortalRemoteDesktop::OpenResult PortalRemoteDesktop::open(EventLoopQueue& loop, Options options) {
    std::unique_ptr<sdbus::IConnection> connection;
    std::string owner;
    std::uint32_t version = 0;
    try {
        connection = sdbus::createSessionBusConnection();
        // Reading the version starts the portal where it is started on demand.
        auto portal = sdbus::createProxy(*connection, kPortal, kPortalPath);
        version = portal->getProperty("version").onInterface(kRemoteDesktop).get<std::uint32_t>();
        auto driver = sdbus::createProxy(*connection, dbus::kBusDriver, dbus::kBusDriverPath);
        // Asked after the version, since that call may be what starts the portal and gives the
        // name an owner. Later calls go to this unique name, and signals are matched and checked
        // against it.
        driver->callMethod("GetNameOwner").onInterface(dbus::kBusDriver).withArguments(std::string(kPortal)).storeResultsTo(owner);
    } catch (const sdbus::Error& e) {
        return {nullptr, "the desktop portal's RemoteDesktop is not available on the session bus (" +
                             e.getMessage() + ")"};
    }
    auto impl = std::make_unique<Impl>(loop, std::move(options), std::move(connection), std::move(owner), version);
    Impl* serving = impl.get();
    // The calls above block the caller; everything from here on, the asking included, runs on the
    // queue.
    loop.post([serving] { serving->serve(); });
    return {std::unique_ptr<PortalRemoteDesktop>(new PortalRemoteDesktop(std::move(impl))), {}};
}

PortalRemoteDesktop::PortalRemoteDesktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PortalRemoteDesktop::~PortalRemoteDesktop() = default;

bool PortalRemoteDesktop::granted() const { return impl_->grant.load() == Grant::granted; }

const PortalDisplays& PortalRemoteDesktop::displays() const { return impl_->displays; }

void PortalRemoteDesktop::askAgain() {
    Grant expected = Grant::refused;
    // Only a refused grant can be asked for again. Of two calls in a row, the second finds asking
    // and posts nothing, so one dialog is requested.
    if (!impl_->grant.compare_exchange_strong(expected, Grant::asking)) return;
    Impl* impl = impl_.get();
    // Persistence is tried afresh, even if the last attempt had fallen back to asking without it.
    impl->loop.post([impl] { runGuarded(kWhere, [impl] { impl->ask(impl->version >= kPersistingVersion); }); });
}

void PortalRemoteDesktop::moveTo(const StreamPoint& at) { impl_->pointer(PortalMotion{at}); }

void PortalRemoteDesktop::button(std::int32_t code, bool pressed) { impl_->pointer(PortalButton{code, pressed}); }

void PortalRemoteDesktop::wheel(std::int32_t stepsUp) { impl_->pointer(PortalWheel{stepsUp}); }

void PortalRemoteDesktop::Impl::pointer(const PortalPointerCall& call) {
    // Calls made without a grant are dropped, not queued, so that none of them reaches a later
    // session.
    if (grant.load() != Grant::granted || busLost) return;
    // add() gives the call back only when nothing is out; otherwise the reply handler in send()
    // sends it later.
    if (const auto now = pointerCalls.add(call)) send(*now);
}

void PortalRemoteDesktop::Impl::send(const PortalPointerCall& call) {
    // The reply is tied to the pointer session it was sent in. If a call goes out in session 3 and
    // a refusal raises the count to 4, its reply still carries 3 and returns, rather than
    // releasing a call while one of the new session is out.
    const unsigned sessionNow = pointerSessions;
    // A failed call moves the rest on as well: the session's end is said by its own signal.
    const auto answered = [this, sessionNow](const sdbus::Error*) {
        if (sessionNow != pointerSessions || busLost) return;
        // Each reply sends the next waiting call, until the queue is empty and answered() notes
        // that nothing is out.
        if (const auto next = pointerCalls.answered()) send(*next);
    };
    // The last branch takes whatever is neither motion nor button, which today is the wheel alone;
    // a new kind of call needs its own branch before it.
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, PortalMotion>) {
                portal->callMethodAsync("NotifyPointerMotionAbsolute")
                    .onInterface(kRemoteDesktop)
                    .withArguments(*session, Vardict{}, c.at.node, c.at.at.x, c.at.at.y)
                    .uponReplyInvoke(answered);
            } else if constexpr (std::is_same_v<C, PortalButton>) {
                portal->callMethodAsync("NotifyPointerButton")
                    .onInterface(kRemoteDesktop)
                    .withArguments(*session, Vardict{}, c.code, std::uint32_t{c.pressed ? 1u : 0u})
                    .uponReplyInvoke(answered);
            } else {
                // The portal's steps grow downward, as Wayland's axis does.
                portal->callMethodAsync("NotifyPointerAxisDiscrete")
                    .onInterface(kRemoteDesktop)
                    .withArguments(*session, Vardict{}, kVerticalAxis, -c.stepsUp)
                    .uponReplyInvoke(answered);
            }
        },
        call);
}

void PortalRemoteDesktop::Impl::serve() {
    // The source has to exist before ask(), because request() and closeSession() retire their
    // matches through it.
    source.emplace(loop, kMessagesPerTurn,
                   QueueBusSource::Hooks{{}, {}, [this](const std::string& why) {
                                             // Set before refusing, so that pointer(), the reply
                                             // handlers and closeSession() no longer use the
                                             // connection.
                                             busLost = true;
                                             refuse("lost the session bus (" + why + "); the pointer does not move");
                                         }});
    source->serve(connection.get());
    try {
        displayConfig = std::make_unique<MutterDisplayConfig>(*connection, [this] {
            // Without streams there is nothing to place, so the notice is dropped; started() reads
            // the monitors itself once streams are there.
            if (!streams.empty()) runGuarded(kWhere, [this] { readMonitors(); });
        });
    } catch (const sdbus::Error& e) {
        // Not fatal: the main display is then picked from the layout, and this text gives the
        // reason in the line that says so.
        displayConfigError = e.getMessage();
    }
    runGuarded(kWhere, [this] { ask(version >= kPersistingVersion); });
}

void PortalRemoteDesktop::Impl::ask(bool persist) {
    // Comes first, while `session` still names the old session; the steps below then clear what
    // belonged to it.
    closeSession();
    forgetPointerCalls();
    streams.clear();
    persisting = persist;
    // Raised before request(), which captures the number: answers to the attempt before no longer
    // match it.
    ++attempts;
    grant = Grant::asking;
    request(kRemoteDesktop, "CreateSession", std::nullopt, {{"session_handle_token", sdbus::Variant(nextToken())}},
            [this](const Vardict& results) {
                // A string since the portal's 0.9; an object path before.
                auto handle = valueOf<std::string>(results, "session_handle");
                if (!handle) handle = valueOf<sdbus::ObjectPath>(results, "session_handle");
                if (!handle) return refuse("the desktop portal created a session without naming it");
                session = sdbus::ObjectPath(*handle);
                const unsigned attempt = attempts;
                // Watched as soon as the session has a name, so that its end is noticed during the
                // remaining requests as well as after the grant.
                closedMatch = connection->addMatch(
                    "type='signal',sender='" + owner + "',interface='" + kSession + "',member='Closed',path='" +
                        *handle + "'",
                    [this, attempt](sdbus::Message& message) {
                        if (message.getSender() != owner || attempt != attempts) return;
                        // Forgotten first, so that the next ask() sends no Close to a session that
                        // has already ended.
                        session.reset();
                        refuse("the desktop ended the remote interaction, so Velmora cannot move the pointer; " +
                               std::string(kAskAgain));
                    });
                Vardict devices{{"types", sdbus::Variant(kPointerDevice)}};
                // The mode and the token go together: ask(false) leaves out both, which lets a
                // portal that rejects them still grant the session.
                if (persisting) {
                    devices.emplace("persist_mode", sdbus::Variant(kPersistUntilRevoked));
                    if (!options.restoreToken.empty())
                        devices.emplace("restore_token", sdbus::Variant(options.restoreToken));
                }
                // Each step is asked only from the success of the one before, so a refusal at any
                // of them ends the chain.
                request(kRemoteDesktop, "SelectDevices", session, std::move(devices), [this](const Vardict&) {
                    request(kScreenCast, "SelectSources", session,
                            {{"types", sdbus::Variant(kMonitorSource)},
                             {"multiple", sdbus::Variant(true)},
                             {"cursor_mode", sdbus::Variant(kCursorAsMetadata)}},
                            [this](const Vardict&) {
                                // The last argument is the parent window, here none. It is passed
                                // as an empty string rather than left out, because its presence
                                // selects the form of call that Start takes.
                                request(kRemoteDesktop, "Start", session, {},
                                        [this](const Vardict& granted) { started(granted); }, std::string());
                            });
                });
            });
}

// Every request has two answers: the method's reply, of which only an error matters here, and a
// later Response signal that carries the outcome. One match is held at a time, which suffices
// because the requests are made one after another.
void PortalRemoteDesktop::Impl::request(const char* interface, const char* method,
                                        std::optional<sdbus::ObjectPath> on, Vardict callOptions,
                                        std::function<void(const Vardict&)> answered,
                                        std::optional<std::string> parentWindow) {
    // Tokens come from one counter and are never reused: the first ask() names its session
    // velmora1, its request takes velmora2, and SelectDevices takes velmora3. Each request thus
    // has a path of its own.
    const std::string token = nextToken();
    callOptions.emplace("handle_token", sdbus::Variant(token));
    const unsigned attempt = attempts;
    // Watched before the call, so that no Response can come before its match.
    const std::string path = portalRequestPath(unique, token);
    // This is often reached from the previous Response's handler, which lives in this very slot.
    // It is handed to the source, so that the assignment below does not destroy a handler that is
    // still running.
    source->retire(std::move(responseMatch));
    responseMatch = connection->addMatch(
        "type='signal',sender='" + owner + "',interface='" + kRequest + "',member='Response',path='" + path + "'",
        [this, attempt, answered = std::move(answered)](sdbus::Message& message) {
            runGuarded(kWhere, [&] { onResponse(message, attempt, answered); });
        });
    // The request path in the reply is not needed, as it was worked out from the token before the
    // call.
    const auto failed = [this, attempt](const sdbus::Error* error, sdbus::ObjectPath) {
        if (error) runGuarded(kWhere, [&] { onCallFailed(*error, attempt); });
    };
    // CreateSession is the one call with no session to pass yet.
    if (!on) {
        portal->callMethodAsync(method).onInterface(interface).withArguments(callOptions).uponReplyInvoke(failed);
    } else if (parentWindow) {
        portal->callMethodAsync(method)
            .onInterface(interface)
            .withArguments(*on, *parentWindow, callOptions)
            .uponReplyInvoke(failed);
    } else {
        portal->callMethodAsync(method).onInterface(interface).withArguments(*on, callOptions).uponReplyInvoke(failed);
    }
}

void PortalRemoteDesktop::Impl::onResponse(sdbus::Message& message, unsigned attempt,
                                           const std::function<void(const Vardict&)>& answered) {
    // The bus filters by sender already; a forged Response must never grant anything.
    if (message.getSender() != owner || !current(attempt)) return;
    std::uint32_t response = 0;
    Vardict results;
    // Values leave the message in the order of the signal's signature: the code first, then the
    // results.
    message >> response >> results;
    if (response == kResponseSuccess) return answered(results);
    if (response == kResponseCancelled)
        return refuse("the desktop's dialog was cancelled, so Velmora cannot move the pointer; " +
                      std::string(kAskAgain));
    // Every code other than success and cancelled ends here.
    refuse("the desktop portal ended the request for remote interaction, so Velmora cannot move the pointer; " +
           std::string(kAskAgain));
}

void PortalRemoteDesktop::Impl::onCallFailed(const sdbus::Error& error, unsigned attempt) {
    if (!current(attempt)) return;
    // A failed call at any step while persisting starts over from CreateSession without
    // persistence. ask(false) clears the flag, so a second failure is refused and this cannot
    // loop.
    if (persisting) {
        stderr_log::say("the desktop portal does not keep the grant (" + error.getMessage() + "): asking without keeping it");
        return ask(false);
    }
    refuse("the desktop portal refused remote interaction (" + error.getMessage() + "); " + kAskAgain);
}

void PortalRemoteDesktop::Impl::started(const Vardict& results) {
    // The devices are a bit mask: 3 & 2 is 2 and passes, 1 & 2 is 0 and is refused. A missing
    // entry counts as 0.
    if (!(valueOf<std::uint32_t>(results, "devices").value_or(0) & kPointerDevice))
        return refuse("the screen was shared without \u201cAllow remote interaction\u201d, so Velmora cannot move "
                      "the pointer; " + std::string(kAskAgain) + " and switch it on");
    auto shared = streamsOf(results);
    if (shared.empty())
        return refuse("the desktop shared no monitor, so Velmora cannot place the pointer; " + std::string(kAskAgain));
    // Kept only after both checks, so that a grant without pointer or monitor is not the one
    // remembered.
    if (const auto token = valueOf<std::string>(results, "restore_token"); token && options.keepToken)
        options.keepToken(*token);
    // Granted once the main display is known.
    streams = std::move(shared);
    readMonitors();
}

void PortalRemoteDesktop::Impl::readMonitors() {
    // With readings 4 and 5 both under way, the answer to 4 finds the count at 5 and is dropped,
    // so an older layout cannot overwrite a newer one.
    const unsigned reading = ++readings;
    // No monitors are known then, so the streams are placed at once by the layout alone.
    if (!displayConfig) return placeStreams({std::nullopt, displayConfigError});
    displayConfig->read([this, reading](MutterDisplayConfig::Reading read) {
        if (reading == readings) runGuarded(kWhere, [&] { placeStreams(read); });
    });
}

void PortalRemoteDesktop::Impl::placeStreams(const MutterDisplayConfig::Reading& reading) {
    // A refusal or a new ask() may have emptied the streams while the reading was under way, and
    // mainStream() needs at least one.
    if (streams.empty()) return;
    const MainStream main = mainStream(streams, reading.monitors);
    displays.reset(streams, main.index);
    if (main.rule != ruleSaid && main.rule != MainStreamRule::primary)
        stderr_log::say(mainStreamLine(main.rule, streams[main.index], reading.monitors ? "it names none" : reading.error));
    // The primary rule is remembered too, though nothing is said of it: if the primary monitor is
    // later no longer among the streams, that is said again.
    ruleSaid = main.rule;
    // A later change of monitors ends here, with the displays renewed but the grant and the casts
    // left as they are.
    if (grant.load() != Grant::asking) return;
    // Set after the displays, so that whoever sees the grant finds them filled.
    grant = Grant::granted;
    stderr_log::say("the desktop granted remote interaction: the pointer moves");
    if (options.castOpened) openCast();
}

void PortalRemoteDesktop::Impl::openCast() {
    const unsigned attempt = attempts;
    portal->callMethodAsync("OpenPipeWireRemote")
        .onInterface(kScreenCast)
        .withArguments(*session, Vardict{})
        .uponReplyInvoke([this, attempt, cast = streams](const sdbus::Error* error, sdbus::UnixFd fd) {
            // The grant this was asked for may be over; the descriptor is then closed by its
            // UnixFd.
            if (attempt != attempts || grant.load() != Grant::granted) return;
            if (error) return stderr_log::say("the desktop portal did not open its screen casts (" + error->getMessage() +
                                  "); the panel does not open when the pointer rests on it");
            // release() gives up the descriptor, so closing it becomes the receiver's duty.
            options.castOpened(fd.release(), cast);
        });
}

void PortalRemoteDesktop::Impl::forgetPointerCalls() {
    pointerCalls.clear();
    // Clearing alone would not do: the reply to a call already sent would still come and move the
    // new queue on.
    ++pointerSessions;
}

// The common end of an attempt or a grant. Emptying the streams makes a monitor reading still
// under way harmless, and the session, if it is still open, is closed by the next ask().
void PortalRemoteDesktop::Impl::refuse(const std::string& line) {
    forgetPointerCalls();
    streams.clear();
    source->retire(std::move(responseMatch));
    grant = Grant::refused;
    stderr_log::say(line);
}

void PortalRemoteDesktop::Impl::closeSession() {
    // Retired before Close is sent, so that the end made here is not taken for one made by the
    // desktop.
    source->retire(std::move(closedMatch));
    if (!session || busLost) return;
    auto proxy = sdbus::createProxy(*connection, owner, *session);
    // No reply is awaited, so the queue does not block on a session that is no longer needed.
    proxy->callMethod("Close").onInterface(kSession).dontExpectReply();
    session.reset();
}

}  // namespace velmora::linux_platform
