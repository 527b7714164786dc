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

inline QString on()
{
    return QStringLiteral("ON");
}
inline QString off()
{
    return QStringLiteral("OFF");
}

} // namespace SettingsKeys
