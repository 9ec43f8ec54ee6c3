/*
 * Gives QSettings a text format of its own: parse() turns lines into a map of "section/key" to
 * plain strings, and write() turns such a map back into sections. The two must stay mirror images,
 * with word() and unquoted() undoing what written() adds, or values would change at each save. The
 * damage check runs the same parse(), so it judges a file by the rules it is read with.
 */
#include "platform/linux/qt/ini_text.hpp"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>

namespace velmora::linux_platform {
namespace {

const QString kGeneral = QStringLiteral("General");

QString unquoted(const QString& value) {
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) return value;
    QString text;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash yields the character after it, so "a\"b" in quotes reads as a"b. The bound
        // keeps the closing quote from being taken as escaped: a backslash right before it stays
        // as text.
        if (value[i] == u'\\' && i + 2 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

// Qt doubles a leading '@' so that a word is never read as a typed value.
QString word(const QString& value) {
    const QString text = unquoted(value);
    return text.startsWith(QStringLiteral("@@")) ? text.mid(1) : text;
}

// Keys this program could have written; any other is dropped, so that the file written
// back reads the same.
bool plainKey(const QString& key) {
    for (const QChar c : key) {
        if (c.unicode() <= u' ' || c.unicode() > u'~' || QStringLiteral("[]=;#\"\\").contains(c)) return false;
    }
    return true;
}

// Reads what it can into `map`; whether it met an unterminated section or an empty key.
bool parse(const QByteArray& text, QSettings::SettingsMap& map) {
    bool damaged = false;
    QString prefix;
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also removes the carriage return of a file with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            // The rest of the line still serves as the section name, so "[ab" is read like "[ab]"
            // and the keys below it are kept.
            if (end < 0) damaged = true;
            const QString section = line.mid(1, end < 0 ? -1 : end - 1);
            // Top-level keys carry no prefix in the map; write() puts them back under [General].
            prefix = section == kGeneral || section.isEmpty() ? QString() : section + u'/';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        if (key.isEmpty()) {
            damaged = true;
            continue;
        }
        if (!plainKey(key)) continue;
        // A key met twice keeps its last value, since insert() replaces the earlier one.
        map.insert(prefix + key, word(line.mid(equals + 1).trimmed()));
    }
    return damaged;
}

bool read(QIODevice& device, QSettings::SettingsMap& map) {
    // The damage flag is dropped here, so that QSettings accepts whatever could be read.
    parse(device.readAll(), map);
    return true;
}

QString written(const QVariant& value) {
    QString text = value.toString();
    if (value.typeId() != QMetaType::QString) return text;
    // Doubled before any quoting, as word() unquotes first and only then removes one '@'.
    if (text.startsWith(u'@')) text.prepend(u'@');
    // Unquoted text would lose its outer spaces to the trimming in parse().
    if (text.trimmed() != text || text.contains(u'"') || text.contains(u';') || text.contains(u'#')) {
        // Backslashes come first; otherwise those added before quotes would be doubled too.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + text + u'"';
    }
    return text;
}

bool write(QIODevice& device, const QSettings::SettingsMap& map) {
    // Sections in key order, as Qt writes them; top-level keys under [General].
    QMap<QString, QList<QString>> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The last slash splits the key, so "a/b/c" is written as c under [a/b], which parse()
        // joins again.
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString section = slash < 0 ? kGeneral : it.key().left(slash);
        sections[section].append(it.key().mid(slash + 1) + u'=' + written(it.value()));
    }
    QByteArray text;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        if (!text.isEmpty()) text += '\n';
        text += '[' + it.key().toUtf8() + "]\n";
        for (const QString& line : it.value()) text += line.toUtf8() + '\n';
    }
    return device.write(text) == text.size();
}

}  // namespace

QSettings::Format iniTextFormat() {
    // Static, because each registerFormat() call would register another format.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), read, write);
    return format;
}

bool iniTextDamaged(const QByteArray& text) {
    QSettings::SettingsMap ignored;
    return parse(text, ignored);
}

}  // namespace velmora::linux_platform
