// velmora: the real program on Linux (BlueZ over D-Bus, X11, Qt).
#include <cstdio>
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
#include "app/setting_notes.hpp"
#include "app/surfaces.hpp"
#include "platform/linux/app_icon.hpp"
#include "platform/linux/bluez_peripheral.hpp"
#include "platform/linux/event_loop_queue.hpp"
#include "platform/linux/instance_lock.hpp"
#include "platform/linux/linux_bundle_info.hpp"
#include "platform/linux/linux_host_name.hpp"
#include "platform/linux/monotonic_clock.hpp"
#include "platform/linux/qt_about_window.hpp"
#include "platform/linux/qt_defaults_store.hpp"
#include "platform/linux/qt_main_queue.hpp"
#include "platform/linux/qt_panel_window.hpp"
#include "platform/linux/qt_repeating_timer.hpp"
#include "platform/linux/qt_screens.hpp"
#include "platform/linux/qt_status_item.hpp"
#include "platform/linux/qt_termination.hpp"
#include "platform/linux/qt_url_opener.hpp"
#include "platform/linux/realtime_priority.hpp"
#include "platform/linux/stdout_console.hpp"
#include "platform/linux/x11_input_events.hpp"
#include "platform/linux/x11_trust.hpp"
#include "platform/linux/xdg_login_item.hpp"

namespace {

using namespace velmora;
using namespace velmora::linux_platform;

constexpr const char* kSecureKey = "secure";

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
    // A second copy would advertise too and move the same pointer.
    InstanceLock::Result locked;
    const InstanceLock instanceLock = InstanceLock::take({}, locked);
    if (!locked.acquired) {
        if (locked.holder) {
            std::fprintf(stderr, "velmora: already running (process %ld)\n", static_cast<long>(*locked.holder));
        } else {
            std::fputs("velmora: already running\n", stderr);
        }
        return 1;
    }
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
    QApplication application(argc, argv);

    MonotonicClock clock;
    QtMainQueue mainQueue;
    QtDefaultsStore defaults;
    LinuxHostName hostName;
    X11Trust trust;
    for (const std::string& note : ignoredSettings(arguments, defaults))
        std::fprintf(stderr, "velmora: %s\n", note.c_str());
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
    // The Receiver's thread uses everything above; stop it before any of it goes away.
    receiverQueue.reset();
    return status;
}
