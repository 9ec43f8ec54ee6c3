// velmora: the real program on Linux (BlueZ over D-Bus, X11, Qt).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QUrl>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "app/record_file.hpp"
#include "app/session_recorder.hpp"
#include "app/surfaces.hpp"
#include "platform/linux/app_icon.hpp"
#include "platform/linux/bluez_peripheral.hpp"
#include "platform/linux/event_loop_queue.hpp"
#include "platform/linux/linux_bundle_info.hpp"
#include "platform/linux/linux_host_name.hpp"
#include "platform/linux/monotonic_clock.hpp"
#include "platform/linux/qt_about_window.hpp"
#include "platform/linux/qt_defaults_store.hpp"
#include "platform/linux/qt_end_signals.hpp"
#include "platform/linux/qt_main_queue.hpp"
#include "platform/linux/qt_panel_window.hpp"
#include "platform/linux/qt_repeating_timer.hpp"
#include "platform/linux/qt_screens.hpp"
#include "platform/linux/qt_status_item.hpp"
#include "platform/linux/qt_termination.hpp"
#include "platform/linux/qt_url_opener.hpp"
#include "platform/linux/qt_x11_loss.hpp"
#include "platform/linux/realtime_priority.hpp"
#include "platform/linux/stdout_console.hpp"
#include "platform/linux/x11_input_events.hpp"
#include "platform/linux/x11_trust.hpp"
#include "platform/linux/xdg_login_item.hpp"

namespace {

using namespace velmora;
using namespace velmora::linux_platform;

constexpr const char* kSecureKey = "secure";
constexpr std::chrono::milliseconds kLetGoTimeout{2000};

// Writes require a paired, encrypted link when asked for on the command line or in the
// settings; off by default so that the watch app connects as it does.
bool secureLink(const std::vector<std::string>& arguments, const DefaultsStore& defaults) {
    if (const auto value = argument(arguments, kSecureKey)) return *value != 0;
    return defaults.contains(kSecureKey) && defaults.boolValue(kSecureKey);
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

// The program shows itself only through its tray icon and its panel: no taskbar entry
// (each window keeps itself out), and closing the About window does not end it.
// Runs `task` on the queue and waits for it, at most `timeout`; whether it ran.
bool runAndWait(SerialQueue& queue, std::function<void()> task, std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue.post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    return finished.wait_for(timeout) == std::future_status::ready;
}

void becomeAccessory() {
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(applicationIcon());
}

}  // namespace

int main(int argc, char** argv) {
    StdoutConsole console;  // unbuffered from here on
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.action != CommandLine::Action::run) return finish(command);
    const std::vector<std::string>& arguments = command.settingsArguments;
    std::unique_ptr<RecordFile> recordFile;
    if (command.recordPath) {
        std::string why;
        recordFile = RecordFile::open(*command.recordPath, why);
        if (!recordFile) {
            std::fprintf(stderr, "velmora: cannot record: %s\n", why.c_str());
            return 1;
        }
    }

    // Qt would abort without a display; say plainly what is missing instead.
    auto x11 = X11InputEvents::open();
    if (!x11.events) {
        std::fprintf(stderr, "velmora: %s\n", x11.error.c_str());
        return 1;
    }

    // Everything here speaks to one X server: the panel's click-through needs Qt on it too,
    // also in a Wayland session that offers X clients a server of their own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    endAtOnceWhenQtLosesTheXServer(std::getenv("DISPLAY"));
    QApplication application(argc, argv);
    // Before the Receiver's thread can take a grab; served once the main loop runs.
    QtEndSignals endSignals;

    MonotonicClock clock;
    QtMainQueue mainQueue;
    QtDefaultsStore defaults;
    LinuxHostName hostName;
    X11Trust trust;
    auto receiverQueue = std::make_unique<EventLoopQueue>();
    receiverQueue->post(raiseReceiverThreadPriority);
    BluezPeripheral peripheral(*receiverQueue, clock, {secureLink(arguments, defaults)});

    // With --record, the session's link events pass through the recorder on their way.
    std::optional<SessionRecorder> recorder;
    if (recordFile) {
        recorder.emplace(*recordFile, arguments,
                         SessionRecorder::Platform{peripheral, trust, *x11.events, clock, hostName, defaults});
    }

    // The surfaces' services; nothing shows until the surfaces are built.
    QtScreens screens;
    QtMouseLocation mouse;
    QtRepeatingTimer hoverTimer;
    QtPanelWindow panel;
    QtStatusItem statusItem;
    const LinuxBundleInfo bundle(QCoreApplication::applicationDirPath().toStdString());
    XdgLoginItem loginItem(QCoreApplication::applicationFilePath().toStdString());
    QtUrlOpener urlOpener;
    QtAboutWindow aboutWindow(LinuxBundleInfo::kDisplayName, VELMORA_VERSION);
    QtTermination termination;

    const ProgramPlatform programPlatform{
        mainQueue, *receiverQueue,
        recorder ? recorder->peripheral() : static_cast<Peripheral&>(peripheral),
        *x11.events, clock, hostName, console, defaults,
        recorder ? recorder->trust() : static_cast<Trust&>(trust), becomeAccessory};
    Program program(arguments, programPlatform);
    Surfaces surfaces(program, programPlatform,
                      {{screens, mouse, hoverTimer, panel, clock, mainQueue},
                       statusItem, bundle, loginItem, urlOpener, aboutWindow, termination,
                       permissionsUrl(bundle)});
    const int status = QApplication::exec();
    // A queue stuck in a call must not keep the program from ending.
    if (!runAndWait(*receiverQueue, [&program] { program.receiver().releaseHeldButtons(); },
                    kLetGoTimeout))
        std::fprintf(stderr, "velmora: the pointer thread did not answer; a held button may stay down\n");
    // The Receiver's thread uses everything above; stop it before any of it goes away.
    receiverQueue.reset();
    return status;
}
