#pragma once

#include <QSettings>

class QByteArray;

namespace velmora::linux_platform {

// The settings file's INI text as plain words. Qt's own INI format decodes "@Variant(…)"
// values through QDataStream, so a damaged or hostile file could make it allocate without
// bound; here every value stays the text it is. Files written by Qt's INI format read the
// same for the values this program stores (numbers, true/false, words).
QSettings::Format iniTextFormat();

// Whether the text holds an unterminated section or an empty key; the format still reads
// the rest.
bool iniTextDamaged(const QByteArray& text);

}  // namespace velmora::linux_platform
