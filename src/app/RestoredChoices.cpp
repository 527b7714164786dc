#include "RestoredChoices.h"

#include "AppFormUi.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace RestoredChoices {

bool reencode(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::reencode()) == SettingsKeys::on();
}

QString outputFormat(const SettingsStore& settings)
{
    const QString stored = settings.readString(SettingsKeys::section(), SettingsKeys::outputFormat());
    for (const char* format : kOutputFormats) {
        if (stored == QLatin1String(format))
            return stored;
    }
    return {};
}

} // namespace RestoredChoices
