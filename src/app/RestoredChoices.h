#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// The switches and the output format as start-up restores them from settings.ini: "Reencode" is on only when
// it is exactly "ON", "Chapters" likewise but is on when it is not there at all, and "OutputFormat" counts
// only when it is exactly one of the fourteen formats.
namespace RestoredChoices {

bool reencode(const SettingsStore& settings);
bool chapters(const SettingsStore& settings);
// The stored format when it is exactly one of `formats`, else an empty text (the format box then stays on its
// first entry).
QString outputFormat(const SettingsStore& settings, const QStringList& formats);

} // namespace RestoredChoices
