/*
 * Asks Qt's running event loop to return; cleanup follows in main.
 */
#include "platform/linux/qt/qt_termination.hpp"

#include <QCoreApplication>

namespace velmora::linux_platform {

void QtTermination::terminate() { QCoreApplication::quit(); }

}  // namespace velmora::linux_platform
