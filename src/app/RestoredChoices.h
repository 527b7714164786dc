#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class SettingsStore;

// The switches and the output format as start-up restores them from settings.ini: "Reencode" is on only when
// it is exactly "ON", "Chapters" likewise but is on when it is not there at all, "OutputFormat" counts
// only when it is exactly one of the fifteen formats, "Loudness" only when it is one of the targets.
namespace RestoredChoices {

bool reencode(const SettingsStore& settings);
bool chapters(const SettingsStore& settings);
// The stored format when it is exactly one of `formats`, else an empty text (the format box then stays on its
// first entry).
QString outputFormat(const SettingsStore& settings, const QStringList& formats);
// "KeepChapters": on unless it is there and not exactly "ON".
bool keepChapters(const SettingsStore& settings);
// "Bitrate.NAME": the bit rate in kbps stored for the format of that name, when it is a whole number from 1
// to 9999; 0 otherwise (the format's own quality; whether the format takes the value is the join's to say).
int bitrate(const SettingsStore& settings, const QString& formatName);
// "Mono.NAME": exactly "ON".
bool mono(const SettingsStore& settings, const QString& formatName);
// Even loudness: the target in LUFS when "Loudness" is exactly one of `targets` ("-18"), else none (also
// for "OFF").
std::optional<int> loudness(const SettingsStore& settings, const QList<int>& targets);
// "LoudnessMode": true (keep the files' balance) only when it is exactly "ALL".
bool loudnessForAll(const SettingsStore& settings);

} // namespace RestoredChoices
