#pragma once

#include "ConcatList.h"
#include "CopyCheck.h"
#include "FfmpegCommand.h"
#include "MediaProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

// How a join is done, once its sources have been read.
struct JoinPlan
{
    enum class Method
    {
        Copy,     // FFmpeg's concat demuxer copies the sources' packets
        Reencode, // the sources are decoded and encoded anew
        Refuse,   // nothing runs; `refusal` says why
    };

    Method method = Method::Refuse;
    QString refusal;

    // What a source may ask of a join: more is a damaged or hostile header (a 22 KB WAV file "at" 2 MHz would
    // be joined into hundreds of megabytes of nothing), and is refused naming the file.
    static constexpr int kHighestSampleRate = 384000;
    static constexpr int kMostChannels = 64; // what FFmpeg's resampler can convert

    // Every reason the sources cannot be joined as `options` ask (out-of-range rates and channel counts,
    // files that cannot be read or hold no audio, and for a copy everything CopyCheck finds), in the sources'
    // order. `muxer` writes the output.
    static QList<CopyCheck::Problem> problems(const QStringList& sources, const QList<AudioFacts>& facts,
                                              const QString& muxer, const JoinOptions& options,
                                              const ConcatList::Script& script);

    // Lossy sources that agree, with "Re-encode (SLOW)" clear, are copied; a lossless output and a ticked box
    // re-encode. A list whose directives only a copy can follow (cuts, options) is refused for a re-encode,
    // naming the directive.
    static JoinPlan decide(const QStringList& sources, const QList<AudioFacts>& facts, const QString& muxer,
                           const JoinOptions& options, const ConcatList::Script& script,
                           CopyCheck::Audience audience);

    // Whether the join is a copy, once its sources agree: nothing asks for a re-encode (the box, even
    // loudness, a lossless output format) and the list file could be read.
    static bool mayCopy(const JoinOptions& options, const ConcatList::Script& script);
};
