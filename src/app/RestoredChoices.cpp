#include "RestoredChoices.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace RestoredChoices {

bool reencode(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::reencode()) == SettingsKeys::on();
}

bool chapters(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::chapters(), SettingsKeys::on()) ==
           SettingsKeys::on();
}

QString outputFormat(const SettingsStore& settings, const QStringList& formats)
{
    const QString stored = settings.readString(SettingsKeys::section(), SettingsKeys::outputFormat());
    return formats.contains(stored) ? stored : QString();
}

} // namespace RestoredChoices
