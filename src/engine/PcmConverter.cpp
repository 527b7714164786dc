#include "PcmConverter.h"

#include "LibAv.h"
#include "LibAvPointers.h"
#include "PcmSink.h"

#include <algorithm>
#include <cstring>

namespace {

AVSampleFormat sampleFormatOf(SampleKind kind)
{
    switch (kind) {
    case SampleKind::S16:
        return AV_SAMPLE_FMT_S16;
    case SampleKind::S24:
    case SampleKind::S32:
        return AV_SAMPLE_FMT_S32;
    case SampleKind::F32:
        break;
    }
    return AV_SAMPLE_FMT_FLT;
}

// The layout the encoder is told ("-ch_layout stereo", ...), so that both sides agree on the channels' order.
void outputLayout(const LibAv& av, const PcmFormat& output, AVChannelLayout* layout)
{
    if (av.av_channel_layout_from_string(layout, output.channelLayout().toLatin1().constData()) < 0 ||
        layout->nb_channels != output.channels)
        av.av_channel_layout_default(layout, output.channels);
}

// A frame's own layout; one of unknown order is taken as the usual one for its channel count, as FFmpeg's
// program does.
void inputLayout(const LibAv& av, const AVFrame& frame, AVChannelLayout* layout)
{
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0 ||
        av.av_channel_layout_copy(layout, &frame.ch_layout) < 0)
        av.av_channel_layout_default(layout, frame.ch_layout.nb_channels);
}

} // namespace

PcmConverter::PcmConverter(const LibAv& av, const PcmFormat& output)
    : m_av(av)
    , m_output(output)
    , m_outputFormat(sampleFormatOf(output.kind))
    , m_resampler(libAvOwn<ResamplerPointer>(av, nullptr))
{}

PcmConverter::~PcmConverter() = default;

int PcmConverter::convert(const AVFrame& frame, PcmSink& sink)
{
    if (frame.nb_samples <= 0)
        return 0;
    const InputForm form{frame.format, frame.sample_rate, frame.ch_layout.nb_channels,
                         frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0,
                         int(frame.ch_layout.order)};
    if (!m_ready || !(form == m_input)) {
        if (m_ready) {
            if (const int result = flush(sink); result < 0)
                return result;
        }
        m_input = form;
        if (const int result = setUp(frame); result < 0)
            return result;
    }
    if (m_passThrough)
        return copy(frame, sink);
    return resample(frame.extended_data, frame.nb_samples, sink);
}

int PcmConverter::flush(PcmSink& sink)
{
    if (!m_ready)
        return 0;
    m_ready = false;
    if (m_passThrough)
        return 0;
    // A null input drains the resampler's delay for good; the context is made anew for what follows.
    const int result = resample(nullptr, 0, sink);
    m_resampler.reset();
    return result;
}

int PcmConverter::setUp(const AVFrame& frame)
{
    m_resampler.reset();
    if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0)
        return AVERROR_INVALIDDATA;
    AVChannelLayout in{};
    AVChannelLayout out{};
    inputLayout(m_av, frame, &in);
    outputLayout(m_av, m_output, &out);
    m_passThrough = frame.format == m_outputFormat && frame.sample_rate == m_output.sampleRate &&
                    m_av.av_channel_layout_compare(&in, &out) == 0;
    int result = 0;
    if (!m_passThrough) {
        SwrContext* made = nullptr;
        result = m_av.swr_alloc_set_opts2(&made, &out, AVSampleFormat(m_outputFormat), m_output.sampleRate,
                                          &in, AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        m_resampler.reset(made);
        if (result >= 0 && in.nb_channels == 1 && out.nb_channels == 2) {
            // Both channels carry the mono signal at its own level (the resampler's own mix lowers it 3 dB).
            const double both[2] = {1.0, 1.0};
            result = m_av.swr_set_matrix(m_resampler.get(), both, 1);
        }
        if (result >= 0)
            result = m_av.swr_init(m_resampler.get());
        if (result < 0)
            m_resampler.reset();
    }
    m_av.av_channel_layout_uninit(&in);
    m_av.av_channel_layout_uninit(&out);
    m_ready = result >= 0;
    return result;
}

int PcmConverter::copy(const AVFrame& frame, PcmSink& sink)
{
    const int frameBytes = m_output.frameBytes();
    const char* from = reinterpret_cast<const char*>(frame.data[0]);
    int left = frame.nb_samples;
    while (left > 0) {
        int room = 0;
        char* into = sink.reserve(&room);
        if (!into)
            return AVERROR_EXIT;
        const int count = std::min(room, left);
        std::memcpy(into, from, std::size_t(count) * std::size_t(frameBytes));
        sink.commit(count);
        from += std::size_t(count) * std::size_t(frameBytes);
        left -= count;
        m_frames += count;
    }
    return 0;
}

int PcmConverter::resample(const unsigned char* const* input, int inputFrames, PcmSink& sink)
{
    // Converted straight into the sink's room. When the room is filled, the resampler may hold more: it is
    // asked again with no new input (a null input would end the stream instead).
    const uint8_t** in = const_cast<const uint8_t**>(input);
    for (;;) {
        int room = 0;
        char* into = sink.reserve(&room);
        if (!into)
            return AVERROR_EXIT;
        uint8_t* out = reinterpret_cast<uint8_t*>(into);
        const int got = m_av.swr_convert(m_resampler.get(), &out, room, in, inputFrames);
        if (got < 0)
            return got;
        sink.commit(got);
        m_frames += got;
        if (got < room)
            return 0;
        inputFrames = 0;
    }
}
