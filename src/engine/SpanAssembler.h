#pragma once

#include "SpanLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>

struct LibAv;

// Joins the spans that several encoders wrote (NUT files, in the order of the output) into one stream in
// the output's container, so that it decodes as one encoder's output would: the same frames in the same
// places, the encoder's priming at the start and its padding trimmed at the end, nothing twice.
class SpanAssembler final
{
public:
    struct Span
    {
        QString path;
        qint64 firstFrame = 0; // where its own samples start in the output
        qint64 inputFirst = 0; // where its encoder's input started (before firstFrame by a lead-in)
        qint64 frames = 0;     // its own samples per channel
    };

    struct Job
    {
        SpanCodec codec = SpanCodec::None;
        QList<Span> spans;
        qint64 totalFrames = 0;
        int sampleRate = 0;
        QByteArray md5; // FLAC: of the output's samples as FLAC sums them
        QString output;
        QString muxer; // the muxer that writes `output` (AAC; a FLAC output is written as FLAC)
    };

    // Writes `job.output`; empty on success, else what went wrong in words. Stops early, with an error,
    // once `cancelRequested` is set.
    static QString assemble(const LibAv& av, const Job& job, const std::atomic<bool>& cancelRequested);
};
