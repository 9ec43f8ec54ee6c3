/*
 * Hooks Qt's message handler to catch the warning that comes before its exit, and ends the process
 * from inside that handler. Other messages go on to the handler that was installed before, if
 * there was one.
 */
#include "platform/linux/qt/qt_x11_loss.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QString>
#include <QtGlobal>

#include "platform/linux/base/end_watchdog.hpp"
#include "platform/linux/x11/x11_error_guard.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

// The start of the warning Qt's xcb platform prints just before it calls exit(1).
constexpr char kQtConnectionBroke[] = "The X11 connection broke";

std::string lostServer;
std::function<void()> firstTask;
QtMessageHandler previousHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String(kQtConnectionBroke))) {
        EndWatchdog::ask(1);
        if (claimServerLossReport(lostServer))
            stderr_log::say("lost the connection to the X server " + lostServer + "; ending");
        // Taken out before it runs, so a second entry into this handler finds it empty.
        if (auto task = std::exchange(firstTask, nullptr)) task();
        // _Exit skips static destructors and atexit handlers, so nothing is torn down under a
        // thread still running.
        std::_Exit(EndWatchdog::status());
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void endAtOnceWhenQtLosesTheXServer(std::string server) {
    lostServer = std::move(server);
    previousHandler = qInstallMessageHandler(onQtMessage);
}

void beforeEndingOnXServerLoss(std::function<void()> task) { firstTask = std::move(task); }

}  // namespace velmora::linux_platform
