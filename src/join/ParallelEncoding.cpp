#include "ParallelEncoding.h"

#include <algorithm>

namespace ParallelEncoding {

int encoders(int jobs, int processors)
{
    return jobs > 0 ? jobs : std::max(processors, 1);
}

SpanLayout layout(const OutputFormat& format, const QString& muxer, int jobs,
                  const QStringList& spanArguments, int processors)
{
    SpanLayout layout;
    layout.jobs = encoders(jobs, processors);
    layout.muxer = muxer;
    layout.spanArguments = spanArguments;
    const QStringList codec = format.codecArguments(format.lossless ? SampleKind::S16 : SampleKind::F32);
    const qsizetype at = codec.indexOf(QStringLiteral("-c:a"));
    const QString encoder = at >= 0 && at + 1 < codec.size() ? codec[at + 1] : QString();
    // A span of FLAC is a whole number of blocks, of the size the format sets (FFmpeg's own choice would
    // depend on the rate). The joined FLAC is written by this program, as FLAC's own muxer would.
    const qsizetype blockAt = codec.indexOf(QStringLiteral("-frame_size"));
    const int blockSize = blockAt >= 0 && blockAt + 1 < codec.size() ? codec[blockAt + 1].toInt() : 0;
    // Left to choose, a FLAC join keeps one encoder on fewer than four processors: FLAC encodes about as
    // fast as the sources decode, so one encoder beside the decoding already keeps one and a half processors
    // busy, and two lanes on two processors were no faster. On more, the lanes' work is shared out and the
    // busiest of this process's threads took a third of one encoder's time.
    const bool flacLanes = jobs > 0 || processors >= kFlacProcessors;
    if (encoder == QLatin1String("flac") && muxer == QLatin1String("flac") && blockSize > 0 && flacLanes) {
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
