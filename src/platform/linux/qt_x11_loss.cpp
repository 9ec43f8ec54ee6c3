/*
 * Watches Qt's messages for the one that announces a broken X connection and ends the process
 * right there, passing other messages to the handler installed before. The server's name is stored
 * first, because the handler reads it.
 */
#include "platform/linux/qt_x11_loss.hpp"

#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QtGlobal>

#include "platform/linux/x11_error_guard.hpp"

namespace velmora::linux_platform {
namespace {

// The start of the warning Qt's xcb platform prints just before it calls exit(1).
constexpr char kQtConnectionBroke[] = "The X11 connection broke";

std::string lostServer;
QtMessageHandler previousHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String(kQtConnectionBroke))) {
        if (claimServerLossReport(lostServer))
            std::fprintf(stderr, "velmora: lost the connection to the X server %s; ending\n",
                         lostServer.c_str());
        // Unlike exit, _Exit runs no static destructors or atexit handlers, which could collide
        // with threads still running.
        std::_Exit(1);
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void endAtOnceWhenQtLosesTheXServer(std::string server) {
    lostServer = std::move(server);
    previousHandler = qInstallMessageHandler(onQtMessage);
}

}  // namespace velmora::linux_platform
