#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// The re-encode switch and the output format as start-up restores them from settings.ini: "Reencode" counts
// only when it is exactly "ON", and "OutputFormat" only when it is exactly one of the fourteen formats.
namespace RestoredChoices {

bool reencode(const SettingsStore& settings);
// The stored format when it is exactly one of `formats`, else an empty text (the format box then stays on its
// first entry).
QString outputFormat(const SettingsStore& settings, const QStringList& formats);

} // namespace RestoredChoices
