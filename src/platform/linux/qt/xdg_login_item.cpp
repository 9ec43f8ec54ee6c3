/*
 * Keeps the login item's whole state in one autostart file, with no copy in memory, so status sees
 * changes made by other programs. registerItem writes a fresh entry over any old one, which also
 * drops a Hidden line and so switches the item back on. unregisterItem deletes the file. Both
 * return nothing on success and a message on failure.
 */
#include "platform/linux/qt/xdg_login_item.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QTextStream>

namespace velmora::linux_platform {

namespace {

constexpr const char* kEntrySection = "[Desktop Entry]";

QString entryFile() { return QString::fromStdString(XdgLoginItem::entryPath()); }

// Whether the file's main group says Hidden=true.
bool hidden(QFile& file) {
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header updates this, so a Hidden key in another group, such as a desktop
            // action's, is passed over.
            inEntry = line == QLatin1String(kEntrySection);
            continue;
        }
        if (!inEntry) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Hidden")) continue;
        // The first Hidden key in the group decides, and only the exact lower-case word counts:
        // "True" or "1" leaves the entry enabled.
        return line.mid(equals + 1).trimmed() == QLatin1String("true");
    }
    return false;
}

}  // namespace

XdgLoginItem::XdgLoginItem(std::string programPath) : programPath_(std::move(programPath)) {}

std::string XdgLoginItem::entryPath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/autostart/velmora.desktop"))
        .toStdString();
}

std::string XdgLoginItem::execArgument(const std::string& programPath) {
    // Quoted as one argument: backslash, double quote, backquote and dollar escaped;
    // '%' doubled so it is no field code; then the value's own escapes, which double
    // every backslash again.
    std::string quoted = "\"";
    for (const char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The order of the two passes matters, as the second must also double the backslashes the
    // first one added. A dollar sign becomes \$ and then \\$, a single backslash becomes two and
    // then four, and 50% becomes 50%% in the first pass and stays so.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

LoginItemStatus XdgLoginItem::status() const {
    QFile file(entryFile());
    // isFile also rules out a folder of that name; an entry that cannot be opened counts as not
    // registered.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return LoginItemStatus::notRegistered;
    }
    return hidden(file) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

std::optional<std::string> XdgLoginItem::registerItem() {
    const QString path = entryFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return "cannot create the folder " + folder.toStdString();

    // The header is the same constant that hidden looks for, so the two must change together.
    const std::string entry = std::string(kEntrySection) +
                              "\n"
                              "Type=Application\n"
                              "Name=Velmora\n"
                              "Comment=Use your watch as an air mouse\n"
                              "Exec=" + execArgument(programPath_) + "\n"
                              "Icon=velmora\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";
    // Written whole or not at all: a half-written entry would start nothing.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit puts in place. If a step fails before that,
    // an entry already there stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(entry.data(), static_cast<qint64>(entry.size())) != static_cast<qint64>(entry.size()) ||
        !file.commit()) {
        return "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> XdgLoginItem::unregisterItem() {
    QFile file(entryFile());
    // An entry already gone counts as success, so this may be called twice.
    if (!file.exists() || file.remove()) return std::nullopt;
    return "cannot remove " + file.fileName().toStdString() + ": " + file.errorString().toStdString();
}

}  // namespace velmora::linux_platform
