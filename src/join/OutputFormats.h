#pragma once

#include <QString>
#include <QStringList>
#include <span>

// The fourteen formats a join can write, in the order the format box lists them: the one place that knows
// their names, file extensions and what FFmpeg needs to write them.
struct OutputFormat
{
    const char* name;           // as the format box shows it and settings.ini stores it: "MP3", "WAV", ...
    const char* extension;      // without the dot, lower case
    const char* alsoNamed;      // other extensions an output of the format may keep, blank-separated
    const char* muxer;          // FFmpeg's muxer for the file
    const char* encoderOptions; // FFmpeg's options for re-encoding into it
    bool lossless;

    QString displayName() const { return QLatin1String(name); }
    QString suffix() const { return QLatin1String(extension); }
    // The extensions an output file of the format may have; the first is the one it gets.
    QStringList extensions() const;
    QStringList encoderArguments() const;
};

namespace OutputFormats {

std::span<const OutputFormat> all();
QStringList names();
// The format of that name (compared exactly), or nullptr.
const OutputFormat* find(const QString& name);
// The format a join uses when nothing was chosen: MP3.
const OutputFormat& fallback();

} // namespace OutputFormats
