#include "ReencodeSetup.h"

#include "FfmpegCommand.h"
#include "JoinPlan.h"

#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int kFallbackRate = 44100;
constexpr int kFallbackChannels = 2;

// The resolution a lossless format would need to hold this source unchanged.
SampleKind sourceKind(const AudioFacts& facts)
{
    if (facts.bitsPerSample <= 0)
        return SampleKind::S16; // lossy: what it decodes to is no finer than 16-bit
    if (facts.sampleFormat.startsWith(QLatin1String("flt")) ||
        facts.sampleFormat.startsWith(QLatin1String("dbl")))
        return SampleKind::F32;
    if (facts.bitsPerSample > 24)
        return SampleKind::S32;
    if (facts.bitsPerSample > 16)
        return SampleKind::S24;
    return SampleKind::S16;
}

// Coarser resolutions for a format that cannot hold the wanted one: a float or 32-bit source into FLAC
// gives 24-bit.
SampleKind heldKind(const OutputFormat& encoder, SampleKind wanted)
{
    if (encoder.holds(wanted))
        return wanted;
    if ((wanted == SampleKind::F32 || wanted == SampleKind::S32) && encoder.holds(SampleKind::S32))
        return SampleKind::S32;
    if (wanted != SampleKind::S16 && encoder.holds(SampleKind::S24))
        return SampleKind::S24;
    return SampleKind::S16;
}

} // namespace

PcmFormat chooseOutputPcm(const QList<AudioFacts>& sources, const OutputFormat& format, bool mono)
{
    int rate = 0;
    int channels = 0;
    SampleKind finest = SampleKind::S16;
    for (const AudioFacts& source : sources) {
        if (!source.hasAudio)
            continue;
        rate = std::max(rate, source.sampleRate);
        channels = std::max(channels, source.channels);
        finest = std::max(finest, sourceKind(source));
    }
    PcmFormat pcm;
    pcm.sampleRate =
        format.supportedRate(rate > 0 ? std::min(rate, JoinPlan::kHighestSampleRate) : kFallbackRate);
    pcm.channels = mono && !format.lossless
                       ? 1
                       : std::min(channels > 0 ? channels : kFallbackChannels, format.maxChannels);
    pcm.kind = format.lossless ? heldKind(format, finest) : SampleKind::F32;
    return pcm;
}

ReencodeSetup reencodeSetup(const QString& ffmpeg, const QStringList& sources, const QList<AudioFacts>& facts,
                            const OutputFormat& format, const QString& output, const QStringList& extra,
                            const QString& muxer, const EncoderQuality& quality)
{
    ReencodeSetup setup;
    setup.pcm = chooseOutputPcm(facts, format, quality.mono);
    setup.encoder = {
        ffmpeg, FfmpegCommand::encoderArguments(format, setup.pcm, output, extra, muxer, quality.bitrateKbps),
        output};
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // The expected length only guides the progress; the decoding counts what each source really gives.
        const double seconds = i < facts.size() ? facts[i].durationSeconds : 0;
        setup.sources.append({sources[i], QFileInfo(sources[i]).fileName(),
                              seconds > 0 ? qRound64(seconds * setup.pcm.sampleRate) : 0});
    }
    return setup;
}
