#pragma once

#include <QString>

// The section and keys of settings.ini.
namespace SettingsKeys {

inline QString section()
{
    return QStringLiteral("Settings");
}
inline QString reencode()
{
    return QStringLiteral("Reencode");
}
inline QString chapters()
{
    return QStringLiteral("Chapters");
}
inline QString outputFormat()
{
    return QStringLiteral("OutputFormat");
}
// The folder of the last joined file, where the save dialog opens next.
inline QString lastOutputFolder()
{
    return QStringLiteral("LastOutputFolder");
}
// Whether a source's own chapters take the place of its one chapter.
inline QString keepChapters()
{
    return QStringLiteral("KeepChapters");
}
// A lossy format's bit rate (kbps) and whether it is mono, one key per format: "Bitrate.MP3", "Mono.MP3".
inline QString bitrate(const QString& formatName)
{
    return QStringLiteral("Bitrate.") + formatName;
}
inline QString mono(const QString& formatName)
{
    return QStringLiteral("Mono.") + formatName;
}

inline QString loudness()
{
    return QStringLiteral("Loudness");
}
inline QString loudnessMode()
{
    return QStringLiteral("LoudnessMode");
}
// The values of "LoudnessMode": each file to the target, or one gain for all.
inline QString eachFile()
{
    return QStringLiteral("FILE");
}
inline QString allFiles()
{
    return QStringLiteral("ALL");
}

inline QString on()
{
    return QStringLiteral("ON");
}
inline QString off()
{
    return QStringLiteral("OFF");
}

} // namespace SettingsKeys
