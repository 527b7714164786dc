#pragma once

#include "SpanLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

struct LibAv;

// Joins the spans that several encoders wrote into one stream in the output's container, so that it decodes
// as one encoder's output would: the same frames in the same places, the encoder's priming at the start and
// its padding trimmed at the end, nothing twice. Each encoder wrote a lane (a NUT file): its spans one after
// another, each after its lead-in and followed by its lead-out.
class SpanAssembler final
{
public:
    struct Span
    {
        int lane = 0;
        qint64 laneFirst = 0;  // where its input (its lead-in first) starts in its lane
        qint64 firstFrame = 0; // where its own samples start in the output
        qint64 inputFirst = 0; // where its input starts in the output (before firstFrame by the lead-in)
        qint64 frames = 0;     // its own samples per channel
    };

    struct Job
    {
        SpanCodec codec = SpanCodec::None;
        QStringList lanes; // the encoders' files
        QList<Span> spans; // in the output's order
        qint64 totalFrames = 0;
        int sampleRate = 0;
        QByteArray md5;          // FLAC: of the output's samples as FLAC sums them
        quint64 channelMask = 0; // FFmpeg's mask of the output's speakers; 0 when they have none
        QString output;
        QString muxer; // the muxer that writes `output` (AAC; a FLAC output is written as FLAC)
    };

    struct Outcome
    {
        QString error;         // what went wrong in words; empty when the output is written
        bool diskFull = false; // the output's disk had no room for it
    };

    // Writes `job.output`. Stops early, with an error, once `cancelRequested` is set.
    static Outcome assemble(const LibAv& av, const Job& job, const std::atomic<bool>& cancelRequested);
};
