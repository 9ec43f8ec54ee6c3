/*
 * Hands the text to the desktop's URL handler; a refusal is only logged, since the caller gets no
 * result back.
 */
#include "platform/linux/qt/qt_url_opener.hpp"
#include "platform/stderr_log.hpp"

#include <cstdio>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace velmora::linux_platform {

void QtUrlOpener::openUrl(const std::string& url) {
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) {
        stderr_log::say("the desktop could not open " + url);
    }
}

}  // namespace velmora::linux_platform
