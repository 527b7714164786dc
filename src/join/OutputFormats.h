#pragma once

#include "PcmFormat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <span>

// How a container's chapters are written.
enum class ChapterStyle
{
    None,          // the container has none (or FFmpeg cannot write them)
    Native,        // FFmpeg writes them from the metadata input's chapters
    VorbisComment, // as CHAPTER001=00:00:00.000 and CHAPTER001NAME=... tags, which FFmpeg reads back as
                   // chapters
};

// What FFmpeg 5.1 writes with one muxer a join uses, as read back by ffprobe and players.
struct Container
{
    const char* muxer;
    ChapterStyle chapters;
    bool tags;
    const char* coverCodecs;  // picture codecs it takes as they are, blank-separated; nullptr: no pictures
    const char* muxerOptions; // what makes the muxer write tags, chapters and pictures
    bool copyDropsPadding;    // a stream copy into it drops each source's end padding
};

// One of the fifteen formats a join can write: the one place that knows its name, its file extensions and
// what FFmpeg 5.1 needs to write it (its muxer, and its encoder with the rates, channels, resolutions and bit
// rates that encoder takes). What its file holds besides the audio is its muxer's Container.
struct OutputFormat
{
    const char* name;      // as the format box shows it and settings.ini stores it: "MP3", "WAV", ...
    const char* extension; // without the dot, lower case
    const char* muxer;     // FFmpeg's muxer for the file
    bool lossless;
    int maxChannels;
    int maxSampleRate;                 // 0: no limit short of what the rates below say
    std::array<int, 13> rates;         // the only rates the encoder takes, highest first; all zero: any rate
    std::array<const char*, 4> codecs; // encoder options per SampleKind; nullptr: the format cannot hold it
    // The bit rates (kbps) a user may choose for a lossy format, lowest first, each one its encoder takes at
    // 44.1 and 48 kHz in mono and in stereo; all zero for a lossless one.
    std::array<int, 14> bitrateSteps;

    QString displayName() const { return QLatin1String(name); }
    QString suffix() const { return QLatin1String(extension); }
    // The extensions an output file of the format may have; the first is the one it gets.
    QStringList extensions() const { return {suffix()}; }

    bool holds(SampleKind kind) const { return codecs[std::size_t(kind)] != nullptr; }
    // The rate the output gets when the sources go up to `highest`: the nearest supported one below (the
    // lowest supported one when none is below).
    int supportedRate(int highest) const;
    // "-c:a ..." and its options for samples of `kind`, which the format must hold: its own quality, or the
    // bit rate `kbps` when that is one of bitrates().
    QStringList codecArguments(SampleKind kind, int kbps = 0) const;
    // The bit rates a user may choose; empty for a lossless format, which has none.
    QList<int> bitrates() const;
    bool acceptsBitrate(int kbps) const { return kbps > 0 && bitrates().contains(kbps); }
    // What its own muxer's file holds.
    const Container& container() const;
};

namespace OutputFormats {

std::span<const OutputFormat> all();
QStringList names();
// The format of that name (compared exactly), or nullptr.
const OutputFormat* find(const QString& name);
// The format of that name in any letter case, or nullptr.
const OutputFormat* findIgnoringCase(const QString& name);
// The format one of whose extensions `extension` is (without the dot, in any letter case), or nullptr.
const OutputFormat* withExtension(const QString& extension);
// What a file written by `muxer` holds; nullptr for a muxer this program does not know.
const Container* container(const QString& muxer);
// The format a join uses when nothing was chosen: MP3.
const OutputFormat& fallback();

} // namespace OutputFormats
