#include "platform/linux/qt/qt_url_opener.hpp"

#include <cstdio>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace velmora::linux_platform {

void QtUrlOpener::openUrl(const std::string& url) {
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) {
        std::fprintf(stderr, "velmora: the desktop could not open %s\n", url.c_str());
    }
}

}  // namespace velmora::linux_platform
