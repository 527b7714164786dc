#pragma once

#include "PcmFormat.h"

#include <QString>
#include <QStringList>
#include <array>

// What the re-encoding join needs to know about each of the fourteen output formats: the muxer that
// writes it whatever the file is called, the encoder and its options for each resolution the format
// can hold, and the sample rates and channel counts that encoder takes (as FFmpeg 5.1 has them).
struct OutputEncoder
{
    const char* format; // as the format box names it: "MP3", ...
    const char* muxer;  // FFmpeg's muxer: "mp3", "ipod", ...
    bool lossless;
    int maxChannels;
    int maxSampleRate;                 // 0: no limit short of what the rates below say
    std::array<int, 13> rates;         // the only rates the encoder takes, highest first; all zero: any rate
    std::array<const char*, 4> codecs; // encoder options per SampleKind; nullptr: the format cannot hold it

    bool holds(SampleKind kind) const { return codecs[std::size_t(kind)] != nullptr; }
    // The rate the output gets when the sources go up to `highest`: the nearest supported one below
    // (the lowest supported one when none is below).
    int supportedRate(int highest) const;
    // "-c:a ..." and its options for samples of `kind`, which the format must hold.
    QStringList codecArguments(SampleKind kind) const;
};

namespace OutputEncoders {

// The entry for `format` ("MP3", ...), nullptr for an unknown one.
const OutputEncoder* find(const QString& format);

} // namespace OutputEncoders
