#pragma once

#include <QString>
#include <QStringList>

namespace FileNames {

// The name as chosen when it already ends with "." + one of `extensions` (compared without regard to case),
// else the name with "." + the first of them added: mix -> mix.mp3, mix.MP3 stays, mix.wav -> mix.wav.mp3.
QString withExtension(const QString& chosen, const QStringList& extensions);

} // namespace FileNames
