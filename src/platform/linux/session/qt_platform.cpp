/*
 * Sets Qt's platform through the environment, so it has to run before the application object reads
 * it; a platform already set there is kept.
 */
#include "platform/linux/session/qt_platform.hpp"

#include <cstdlib>

#include <QByteArray>
#include <QtGlobal>

#include "platform/linux/qt/qt_x11_loss.hpp"

namespace velmora::linux_platform {

void chooseQtPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (const char* display = std::getenv("DISPLAY")) endAtOnceWhenQtLosesTheXServer(display);
}

}  // namespace velmora::linux_platform
