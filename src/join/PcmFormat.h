#pragma once

#include "MediaProbe.h"
#include "OutputFormats.h"

#include <QList>
#include <QString>

// The raw PCM every source is decoded to and the encoder reads: interleaved, little-endian.
struct PcmFormat
{
    int sampleRate = 0;
    int channels = 0;
    SampleKind kind = SampleKind::S16;

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    int bytesPerSample() const { return kind == SampleKind::S16 ? 2 : 4; }
    int frameBytes() const { return bytesPerSample() * channels; }
    // FFmpeg's name of the raw format ("s16le", "s32le", "f32le") and of its codec ("pcm_s16le", ...).
    QString rawFormat() const;
    QString rawCodec() const;
    // FFmpeg's name of the channel layout used for this many channels: "mono", "stereo", "5.1", ...
    QString channelLayout() const;

    bool operator==(const PcmFormat&) const = default;
};

// The output's sample rate, channel count and resolution for joining `sources` into `format` ("MP3",
// "FLAC", ... as the format box names them). The rate is the highest among the sources and the channel
// count the largest, each brought within what the format's encoder takes (a rate is lowered to the nearest
// one it supports). A lossless format keeps the finest lossless source's resolution as far as it can hold
// it; lossy sources count as 16-bit. A lossy format takes floats, so nothing is clipped on the way. An
// unknown format gives an invalid PcmFormat.
PcmFormat chooseOutputPcm(const QList<AudioFacts>& sources, const QString& format);
