// velmora: the real program on Linux (BlueZ over D-Bus, X11 or Wayland, Qt).
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "app/record_file.hpp"
#include "app/session_recorder.hpp"
#include "app/setting_notes.hpp"
#include "app/surfaces.hpp"
#include "platform/linux/qt/app_icon.hpp"
#include "platform/linux/bluez/bluez_pairing_agent.hpp"
#include "platform/linux/bluez/bluez_peripheral.hpp"
#include "platform/linux/base/end_watchdog.hpp"
#include "platform/linux/base/event_loop_queue.hpp"
#include "platform/linux/base/instance_lock.hpp"
#include "platform/linux/base/linux_bundle_info.hpp"
#include "platform/linux/base/linux_host_name.hpp"
#include "platform/linux/base/monotonic_clock.hpp"
#include "platform/linux/qt/qt_about_window.hpp"
#include "platform/linux/qt/qt_defaults_store.hpp"
#include "platform/linux/qt/qt_end_signals.hpp"
#include "platform/linux/qt/qt_main_queue.hpp"
#include "platform/linux/qt/qt_repeating_timer.hpp"
#include "platform/linux/qt/qt_screens.hpp"
#include "platform/linux/qt/qt_status_item.hpp"
#include "platform/linux/qt/qt_termination.hpp"
#include "platform/linux/qt/qt_url_opener.hpp"
#include "platform/linux/qt/qt_x11_loss.hpp"
#include "platform/linux/session/chosen_input.hpp"
#include "platform/linux/session/panel_surface.hpp"
#include "platform/linux/session/qt_platform.hpp"
#include "platform/linux/session/session_input.hpp"
#include "platform/linux/base/realtime_priority.hpp"
#include "platform/linux/base/session_bus_address.hpp"
#include "platform/linux/base/stdout_console.hpp"
#include "platform/linux/qt/tray_host.hpp"
#include "platform/linux/qt/xdg_login_item.hpp"
#include "platform/stderr_log.hpp"

namespace {

using namespace velmora;
using namespace velmora::linux_platform;

constexpr const char* kSecureKey = "secure";
constexpr const char* kAdapterKey = "adapter";
constexpr double kLetGoAtMost = 1.0;  // s for the pointer thread to let go of a held button
constexpr std::chrono::milliseconds kTrayHostTimeout{500};

// Writes require a paired, encrypted link when asked for on the command line or in the
// settings; off by default so that the watch app connects as it does.
bool secureLink(const std::vector<std::string>& arguments, const DefaultsStore& defaults) {
    if (const auto value = argument(arguments, kSecureKey)) return *value != 0;
    return defaults.contains(kSecureKey) && defaults.boolValue(kSecureKey);
}

// The adapter= argument, else the stored adapter setting: for a computer with a built-in
// adapter and a dongle. Unset (or empty), the peripheral takes the first with LE.
std::optional<std::string> chosenAdapter(const std::vector<std::string>& arguments, const QtDefaultsStore& defaults) {
    const std::string prefix = std::string(kAdapterKey) + "=";
    for (const auto& a : arguments)
        if (a.starts_with(prefix)) return a.size() > prefix.size() ? std::optional(a.substr(prefix.size())) : std::nullopt;
    auto stored = defaults.textValue(kAdapterKey);
    if (stored && stored->empty()) stored.reset();
    return stored;
}

// The README's section on permissions: the installed copy beside the program, else the
// one in the source tree it was built from.
std::string permissionsUrl(const LinuxBundleInfo& bundle) {
    const QString readme =
        bundle.prefix() ? QString::fromStdString(*bundle.prefix()) + QStringLiteral("/" VELMORA_DOC_DIR "/README.md")
                        : QStringLiteral(VELMORA_SOURCE_DIR "/README.md");
    QUrl url = QUrl::fromLocalFile(readme);
    url.setFragment(QStringLiteral("permissions"));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// Runs `task` on the queue and waits for it, at most `timeout`; whether it ran.
bool runAndWait(SerialQueue& queue, std::function<void()> task, std::chrono::duration<double> timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue.post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    return finished.wait_for(timeout) == std::future_status::ready;
}

// Has the pointer thread let go of a held button, waiting no longer than the end's time
// allows. A thread that does not answer is stuck in a call, and stopping it would wait
// for ever: the end is cut short at once.
void letGoOfHeldButtons(Program& program, SerialQueue& queue) {
    const double wait = std::min(kLetGoAtMost, EndWatchdog::secondsLeft().value_or(kLetGoAtMost));
    if (!runAndWait(queue, [&program] { program.receiver().releaseHeldButtons(); },
                    std::chrono::duration<double>(wait)))
        EndWatchdog::cutNow("the pointer thread did not answer; a held button may stay down");
}

// The program shows itself only through its tray icon and its panel: no taskbar entry
// (each window keeps itself out), and closing the About window does not end it.
void becomeAccessory() {
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(applicationIcon());
}

}  // namespace

int main(int argc, char** argv) {
    StdoutConsole console;  // unbuffered from here on
    EndWatchdog::install();
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.action != CommandLine::Action::run) return finish(command);
    const std::vector<std::string>& arguments = command.settingsArguments;
    // A second copy would advertise too and move the same pointer.
    InstanceLock::Result locked;
    const InstanceLock instanceLock = InstanceLock::take({}, locked);
    if (!locked.acquired) {
        if (locked.holder) {
            stderr_log::say("already running (process " + std::to_string(static_cast<long>(*locked.holder)) + ")");
        } else {
            stderr_log::say("already running");
        }
        return 1;
    }
    std::unique_ptr<RecordFile> recordFile;
    if (command.recordPath) {
        std::string why;
        recordFile = RecordFile::open(*command.recordPath, why);
        if (!recordFile) {
            stderr_log::say("cannot record: " + why);
            return 1;
        }
    }

    QtDefaultsStore defaults;
    // Before Qt, which would abort without a display: what is missing is said plainly.
    InputChoiceResult chosen = ChosenInput::choose(arguments, defaults);
    if (!chosen.input) return chosen.refusal == InputRefusal::badArgument ? kCommandLineFault : 1;

    // Opened once the Receiver's queue runs, and gone only after the panel's cast cursor,
    // which tells it where the pointer was seen.
    std::optional<SessionInput> input;
    chooseQtPlatform();
    preventSessionBusAutolaunch();
    QApplication application(argc, argv);
    // Before the Receiver's thread can take a grab; served once the main loop runs.
    QtEndSignals endSignals;
    const PanelSurface panelSurface = openPanelSurface(*chosen.input);

    MonotonicClock clock;
    QtMainQueue mainQueue;
    LinuxHostName hostName;
    for (const std::string& note : ignoredSettings(arguments, defaults))
        stderr_log::say(note);
    auto receiverQueue = std::make_unique<EventLoopQueue>();
    receiverQueue->post(raiseReceiverThreadPriority);
    input = SessionInput::open(
        std::move(*chosen.input), {*receiverQueue, mainQueue, defaults, panelSurface.castCursor.get()});
    if (!input) return 1;
    Trust& trust = input->trust();
    const bool secure = secureLink(arguments, defaults);
    BluezPeripheral peripheral(*receiverQueue, clock, {secure, chosenAdapter(arguments, defaults)});
    // Only an encrypted link needs pairing, and where no desktop agent answers, the user
    // is asked through the menu and the panel.
    std::unique_ptr<BluezPairingAgent> pairingAgent;
    if (secure) pairingAgent = std::make_unique<BluezPairingAgent>(*receiverQueue);

    // With --record, the session's link events pass through the recorder on their way.
    std::optional<SessionRecorder> recorder;
    if (recordFile) {
        recorder.emplace(*recordFile, arguments,
                         SessionRecorder::Platform{peripheral, trust, input->events(), clock, hostName, defaults,
                                                   pairingAgent.get()});
    }

    // The surfaces' services; nothing shows until the surfaces are built.
    QtScreens screens(panelSurface.top);
    QtRepeatingTimer hoverTimer;
    QtStatusItem statusItem;
    const LinuxBundleInfo bundle(QCoreApplication::applicationDirPath().toStdString());
    XdgLoginItem loginItem(QCoreApplication::applicationFilePath().toStdString());
    QtUrlOpener urlOpener;
    QtAboutWindow aboutWindow(LinuxBundleInfo::kDisplayName, VELMORA_VERSION);
    QtTermination termination;

    const ProgramPlatform programPlatform{
        mainQueue, *receiverQueue,
        recorder ? recorder->peripheral() : static_cast<Peripheral&>(peripheral),
        input->events(), clock, hostName, console, defaults,
        recorder ? recorder->trust() : static_cast<Trust&>(trust), becomeAccessory,
        recorder ? recorder->pairingAgent() : pairingAgent.get()};
    Program program(arguments, programPlatform);
    Surfaces surfaces(program, programPlatform,
                      {{screens, *panelSurface.mouse, hoverTimer, *panelSurface.panel, clock, mainQueue},
                       statusItem, bundle, loginItem, urlOpener, aboutWindow, termination,
                       permissionsUrl(bundle)});
    // An X11 desktop may still show the icon in its XEmbed tray.
    if (!statusNotifierHostRegistered({}, kTrayHostTimeout) && !QSystemTrayIcon::isSystemTrayAvailable())
        stderr_log::say("no tray host is registered on the session bus, so the status menu does not show "
                        "(GNOME shows it only with the AppIndicator extension)");
    // Where the X server goes but another connection moves the pointer (a Wayland
    // session's Xwayland), a held button is let go of first.
    beforeEndingOnXServerLoss([&program, &queue = *receiverQueue] { letGoOfHeldButtons(program, queue); });
    const int status = QApplication::exec();
    EndWatchdog::ask(status);  // as Quit does; a signal has asked already
    beforeEndingOnXServerLoss({});
    letGoOfHeldButtons(program, *receiverQueue);
    // The Receiver's thread uses everything above; stop it before any of it goes away.
    receiverQueue.reset();
    return status;
}
