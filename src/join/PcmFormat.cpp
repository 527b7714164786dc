#include "PcmFormat.h"

#include "OutputFormats.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kFallbackRate = 44100;
constexpr int kFallbackChannels = 2;

// One layout per channel count, chosen so that every multichannel encoder here takes it (libopus and
// libvorbis want Vorbis's channel orders, AC-3 up to 5.1).
constexpr std::array<const char*, 8> kLayouts{"mono", "stereo", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};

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

QString PcmFormat::rawFormat() const
{
    switch (kind) {
    case SampleKind::S16:
        return QStringLiteral("s16le");
    case SampleKind::S24:
    case SampleKind::S32:
        return QStringLiteral("s32le");
    case SampleKind::F32:
        break;
    }
    return QStringLiteral("f32le");
}

QString PcmFormat::rawCodec() const
{
    return QLatin1String("pcm_") + rawFormat();
}

QString PcmFormat::channelLayout() const
{
    if (channels >= 1 && channels <= int(kLayouts.size()))
        return QString::fromLatin1(kLayouts[std::size_t(channels - 1)]);
    return QStringLiteral("%1c").arg(channels);
}

PcmFormat chooseOutputPcm(const QList<AudioFacts>& sources, const QString& format)
{
    const OutputFormat* encoder = OutputFormats::find(format);
    if (!encoder)
        return {};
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
    pcm.sampleRate = encoder->supportedRate(rate > 0 ? rate : kFallbackRate);
    pcm.channels = std::min(channels > 0 ? channels : kFallbackChannels, encoder->maxChannels);
    pcm.kind = encoder->lossless ? heldKind(*encoder, finest) : SampleKind::F32;
    return pcm;
}
