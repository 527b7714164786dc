#pragma once

#include "FfmpegCommand.h"
#include "MediaProbe.h"
#include "OutputFormats.h"
#include "PcmFormat.h"
#include "PcmJoin.h"

#include <QList>
#include <QString>
#include <QStringList>

// The output's sample rate, channel count and resolution for joining `sources` into `format`. The rate is
// the highest among the sources and the channel count the largest, each brought within what the format's
// encoder takes (a rate is lowered to the nearest one it supports). A lossless format keeps the finest
// lossless source's resolution as far as it can hold it; lossy sources count as 16-bit. A lossy format takes
// floats, so nothing is clipped on the way; asked for `mono`, it gets one channel (a lossless format keeps
// the sources' channels).
PcmFormat chooseOutputPcm(const QList<AudioFacts>& sources, const OutputFormat& format, bool mono = false);

// What the re-encoding engine is started with for one join.
struct ReencodeSetup
{
    PcmJoin::Encoder encoder;
    PcmFormat pcm;
    QList<PcmJoin::Source> sources;
};

// The engine's start for joining `sources` (with what reading them told, in the same order) into `output`
// as `format` at `quality`, written by `muxer` whatever the name's extension, by the FFmpeg program
// `ffmpeg`. `extra` comes after the encoder's piped input (more inputs, metadata options).
ReencodeSetup reencodeSetup(const QString& ffmpeg, const QStringList& sources, const QList<AudioFacts>& facts,
                            const OutputFormat& format, const QString& output, const QStringList& extra,
                            const QString& muxer, const EncoderQuality& quality = {});
