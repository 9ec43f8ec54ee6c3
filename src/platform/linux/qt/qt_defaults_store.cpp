/*
 * Keeps settings in one QSettings object, which both constructors set up. Readers ask that object;
 * the setters store a value in it and then go through sync(), which brings object and file in line
 * and reports the first failure. Booleans are read as numbers, so both kinds share one rule for
 * text that does not parse.
 */
#include "platform/linux/qt/qt_defaults_store.hpp"

#include <cstdio>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include "platform/linux/qt/ini_text.hpp"
#include "platform/stderr_log.hpp"

namespace velmora::linux_platform {
namespace {

QString qtKey(const std::string& key) { return QString::fromStdString(key); }

}  // namespace

QtDefaultsStore::QtDefaultsStore() : QtDefaultsStore(defaultPath()) {}

QtDefaultsStore::QtDefaultsStore(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), iniTextFormat())) {
    // QSettings has read the file by now. An absent file is no error: it is made on the
    // first change.
    const std::string file = settings_->fileName().toLocal8Bit().toStdString();
    // A missing file fails to open in the second test, so it passes in silence. The damage check
    // reads the raw bytes itself instead of relying on the status.
    if (settings_->status() == QSettings::AccessError)
        stderr_log::say("cannot read the settings file " + file + "; using the defaults");
    else if (QFile read(settings_->fileName()); read.open(QIODevice::ReadOnly) && iniTextDamaged(read.readAll()))
        stderr_log::say("cannot parse the settings file " + file + "; using what could be read");
}

QtDefaultsStore::~QtDefaultsStore() = default;

std::string QtDefaultsStore::defaultPath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/velmora/velmora.conf"))
        .toStdString();
}

bool QtDefaultsStore::contains(const std::string& key) const {
    return settings_->contains(qtKey(key));
}

// "2.5" gives 2.5, "true" gives 1, and "yes" or an absent key gives 0. Only contains() tells an
// absent key from a stored zero.
double QtDefaultsStore::doubleValue(const std::string& key) const {
    const QVariant value = settings_->value(qtKey(key));
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    if (isNumber) return number;
    // An INI file holds text; this is how QSettings writes a true boolean.
    return value.toString().trimmed() == QStringLiteral("true") ? 1 : 0;
}

// A key present with nothing after it gives an empty string, not nullopt. Unlike text(), this
// strips surrounding blanks.
std::optional<std::string> QtDefaultsStore::textValue(const std::string& key) const {
    if (!contains(key)) return std::nullopt;
    return settings_->value(qtKey(key)).toString().trimmed().toStdString();
}

bool QtDefaultsStore::boolValue(const std::string& key) const { return doubleValue(key) != 0; }

std::string QtDefaultsStore::text(const std::string& key) const {
    return settings_->value(qtKey(key)).toString().toStdString();
}

void QtDefaultsStore::setDouble(const std::string& key, double value) {
    settings_->setValue(qtKey(key), value);
    sync();
}

void QtDefaultsStore::setBool(const std::string& key, bool value) {
    settings_->setValue(qtKey(key), value);
    sync();
}

void QtDefaultsStore::setPrivateText(const std::string& key, const std::string& value) {
    settings_->setValue(qtKey(key), QString::fromStdString(value));
    sync();
    // Comes after sync(), which may have only just created the file. The mode covers the whole
    // file, so the other settings become private too.
    QFile::setPermissions(settings_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void QtDefaultsStore::sync() {
    settings_->sync();
    // A format error here only means the file was damaged when read back; the values
    // were still written.
    if (settings_->status() == QSettings::AccessError && !reportedWriteFailure_) {
        // Never cleared, so a run of failing writes gives one message per store.
        reportedWriteFailure_ = true;
        stderr_log::say("cannot write the settings file " + settings_->fileName().toLocal8Bit().toStdString() +
                        "; changes hold until velmora ends");
    }
}

}  // namespace velmora::linux_platform
