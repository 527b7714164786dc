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

std::optional<int> loudness(const SettingsStore& settings, const QList<int>& targets)
{
    const QString stored = settings.readString(SettingsKeys::section(), SettingsKeys::loudness());
    for (int target : targets) {
        if (stored == QString::number(target))
            return target;
    }
    return std::nullopt;
}

bool loudnessForAll(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::loudnessMode()) ==
           SettingsKeys::allFiles();
}

} // namespace RestoredChoices
