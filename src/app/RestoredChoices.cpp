/*
 * Turns the raw texts of the settings store into typed choices, reading the store and never
 * writing to it. Each function looks up one key and compares or checks its text strictly, so an
 * unexpected value gives the fallback instead of an error.
 */
#include "RestoredChoices.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <algorithm>

namespace RestoredChoices {

bool reencode(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::reencode()) == SettingsKeys::on();
}

bool chapters(const SettingsStore& settings)
{
    // The third argument stands in for a missing key, which therefore reads as "ON"; a key stored
    // as "on" or left empty still gives false.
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
    // The comparison is between texts, not numbers: for the target -18 only "-18" matches, while
    // "-18.0" or "-18 " does not.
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

bool keepChapters(const SettingsStore& settings)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::keepChapters(), SettingsKeys::on()) ==
           SettingsKeys::on();
}

int bitrate(const SettingsStore& settings, const QString& formatName)
{
    constexpr int kHighest = 9999;
    const QString stored = settings.readString(SettingsKeys::section(), SettingsKeys::bitrate(formatName));
    bool ok = false;
    const int kbps = stored.toInt(&ok);
    // Digits only: no sign, blank or "k" that toInt would take or leave.
    const bool digits = !stored.isEmpty() && std::all_of(stored.cbegin(), stored.cend(),
                                                         [](QChar c) { return c >= u'0' && c <= u'9'; });
    // "192" gives 192; "0", "10000", "+192" and "192k" give 0, as does a number too large for an
    // int, which clears ok.
    return ok && digits && kbps >= 1 && kbps <= kHighest ? kbps : 0;
}

bool mono(const SettingsStore& settings, const QString& formatName)
{
    return settings.readString(SettingsKeys::section(), SettingsKeys::mono(formatName)) == SettingsKeys::on();
}

} // namespace RestoredChoices
