#include "ParallelEncoding.h"

#include <QThread>
#include <algorithm>

namespace ParallelEncoding {

int encoders(int jobs)
{
    return jobs > 0 ? jobs : std::max(QThread::idealThreadCount(), 1);
}

SpanLayout layout(const OutputFormat& format, const QString& muxer, int jobs,
                  const QStringList& spanArguments)
{
    SpanLayout layout;
    layout.jobs = encoders(jobs);
    layout.muxer = muxer;
    layout.spanArguments = spanArguments;
    const QStringList codec = format.codecArguments(format.lossless ? SampleKind::S16 : SampleKind::F32);
    const qsizetype at = codec.indexOf(QStringLiteral("-c:a"));
    const QString encoder = at >= 0 && at + 1 < codec.size() ? codec[at + 1] : QString();
    // A span of FLAC is a whole number of blocks, of the size the format sets (FFmpeg's own choice would
    // depend on the rate). The joined FLAC is written by this program, as FLAC's own muxer would.
    const qsizetype blockAt = codec.indexOf(QStringLiteral("-frame_size"));
    const int blockSize = blockAt >= 0 && blockAt + 1 < codec.size() ? codec[blockAt + 1].toInt() : 0;
    // Left to choose, a FLAC join keeps one encoder: FLAC encodes about as fast as the sources decode, and
    // the decoding is one thread, so one encoder beside it already keeps two processors busy and lanes only
    // add their joining pass (measured: two lanes took 1.16 times one lane's time on two processors).
    if (encoder == QLatin1String("flac") && muxer == QLatin1String("flac") && blockSize > 0 && jobs > 0) {
        layout.codec = SpanCodec::Flac;
        layout.frameAlign = blockSize;
    } else if (encoder == QLatin1String("aac")) {
        layout.codec = SpanCodec::Aac;
        layout.frameAlign = kAacFrameSize;
        layout.leadIn = kAacLeadInFrames * kAacFrameSize;
        layout.coldLeadIn = kAacColdLeadInFrames * kAacFrameSize;
        layout.leadOut = kAacLeadOutFrames * kAacFrameSize;
    }
    return layout;
}

} // namespace ParallelEncoding
