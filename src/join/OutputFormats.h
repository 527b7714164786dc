#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <span>

// How samples travel to an encoder, and so what resolution a file gets.
enum class SampleKind
{
    S16, // signed 16-bit
    S24, // signed 24-bit, carried in the upper bits of signed 32-bit words (the low byte is zero)
    S32, // signed 32-bit
    F32, // 32-bit float
};

// One of the fourteen formats a join can write: the one place that knows its name, its file extensions and
// what FFmpeg 5.1 needs to write it (its muxer, and its encoder with the rates, channels and resolutions that
// encoder takes).
struct OutputFormat
{
    const char* name;      // as the format box shows it and settings.ini stores it: "MP3", "WAV", ...
    const char* extension; // without the dot, lower case
    const char* alsoNamed; // other extensions an output of the format may keep, blank-separated
    const char* muxer;     // FFmpeg's muxer for the file
    bool lossless;
    int maxChannels;
    int maxSampleRate;                 // 0: no limit short of what the rates below say
    std::array<int, 13> rates;         // the only rates the encoder takes, highest first; all zero: any rate
    std::array<const char*, 4> codecs; // encoder options per SampleKind; nullptr: the format cannot hold it

    QString displayName() const { return QLatin1String(name); }
    QString suffix() const { return QLatin1String(extension); }
    // The extensions an output file of the format may have; the first is the one it gets.
    QStringList extensions() const;

    bool holds(SampleKind kind) const { return codecs[std::size_t(kind)] != nullptr; }
    // The rate the output gets when the sources go up to `highest`: the nearest supported one below (the
    // lowest supported one when none is below).
    int supportedRate(int highest) const;
    // "-c:a ..." and its options for samples of `kind`, which the format must hold.
    QStringList codecArguments(SampleKind kind) const;
};

namespace OutputFormats {

std::span<const OutputFormat> all();
QStringList names();
// The format of that name (compared exactly), or nullptr.
const OutputFormat* find(const QString& name);
// The format a join uses when nothing was chosen: MP3.
const OutputFormat& fallback();

} // namespace OutputFormats
