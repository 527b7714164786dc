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

inline QString on()
{
    return QStringLiteral("ON");
}
inline QString off()
{
    return QStringLiteral("OFF");
}

} // namespace SettingsKeys
