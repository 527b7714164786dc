#include "MediaProbe.h"

#include "LibAv.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>

namespace MediaProbe {
namespace {

// Reading the streams needs a little of the audio; a second is plenty for the facts wanted here.
constexpr int64_t kAnalyzeMicroseconds = 1000000;

QString errorText(const LibAv& av, int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// The set-up data a decoder of the codec reads once, before the first packet, and that must be the same for
// packets of several files to decode as one stream: Vorbis's identification and set-up headers (not its
// comments), Opus's channel mapping, AAC's audio-specific configuration, ALAC's magic cookie.
QByteArray decoderSetupOf(AVCodecID codec, const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return {};
    const QByteArray extradata(reinterpret_cast<const char*>(data), size);
    switch (codec) {
    case AV_CODEC_ID_VORBIS: {
        // Xiph lacing: the count of headers less one, the sizes of all but the last (in runs of 255), then
        // the headers.
        if (extradata.size() < 3 || quint8(extradata.at(0)) != 2)
            return extradata;
        qsizetype at = 1;
        qsizetype sizes[2] = {0, 0};
        for (qsizetype& header : sizes) {
            while (at < extradata.size() && quint8(extradata.at(at)) == 255)
                header += 255, ++at;
            if (at >= extradata.size())
                return extradata;
            header += quint8(extradata.at(at++));
        }
        if (at + sizes[0] + sizes[1] > extradata.size())
            return extradata;
        return extradata.mid(at, sizes[0]) + extradata.mid(at + sizes[0] + sizes[1]);
    }
    case AV_CODEC_ID_OPUS:
        // OpusHead: the channel count, and from the mapping family on; the pre-skip and gain may differ.
        return extradata.size() > 18 ? extradata.mid(9, 1) + extradata.mid(18) : extradata;
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
        return extradata;
    default:
        return {};
    }
}

struct CloseInput
{
    const LibAv* av;
    void operator()(AVFormatContext* context) const { av->avformat_close_input(&context); }
};

} // namespace

AudioFacts probe(const QString& path)
{
    AudioFacts facts;
    const LibAv* av = LibAv::get(&facts.error);
    if (!av)
        return facts;
    AVFormatContext* raw = av->avformat_alloc_context();
    if (!raw) {
        facts.error = QCoreApplication::translate("MediaProbe", "out of memory");
        return facts;
    }
    raw->max_analyze_duration = kAnalyzeMicroseconds;
    // "file:" keeps a name such as "a:b.mp3" from being taken for an address.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int result = av->avformat_open_input(&raw, url.constData(), nullptr, nullptr);
    if (result < 0) {
        facts.error = errorText(*av, result); // avformat_open_input frees the context on failure
        return facts;
    }
    const std::unique_ptr<AVFormatContext, CloseInput> context(raw, CloseInput{av});
    result = av->avformat_find_stream_info(context.get(), nullptr);
    if (result < 0) {
        facts.error = errorText(*av, result);
        return facts;
    }
    facts.readable = true;
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        facts.durationSeconds = double(context->duration) / AV_TIME_BASE;
    facts.durationIsEstimate = context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;

    const int index = av->av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return facts;
    // The first audio stream is the one a join copies first; av_find_best_stream may prefer another.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        facts.hasAudio = true;
        facts.codec = QString::fromLatin1(av->avcodec_get_name(parameters->codec_id));
        facts.sampleRate = parameters->sample_rate;
        facts.channels = parameters->ch_layout.nb_channels;
        if (const char* format = av->av_get_sample_fmt_name(AVSampleFormat(parameters->format)))
            facts.sampleFormat = QString::fromLatin1(format);
        // Only a lossless stream has a resolution worth keeping; a lossy one counts as 16-bit in a join.
        const AVCodecDescriptor* descriptor =
            av->avcodec_descriptor_get_by_name(av->avcodec_get_name(parameters->codec_id));
        if (descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS))
            facts.bitsPerSample = parameters->bits_per_raw_sample > 0 ? parameters->bits_per_raw_sample
                                  : facts.isPcm()                     ? parameters->bits_per_coded_sample
                                                                      : 0;
        facts.profile = parameters->profile;
        facts.decoderSetup =
            decoderSetupOf(parameters->codec_id, parameters->extradata, parameters->extradata_size);
        break;
    }
    return facts;
}

QString muxerFor(const QString& outputPath)
{
    const LibAv* av = LibAv::get();
    const AVOutputFormat* format =
        av ? av->av_guess_format(nullptr, QFile::encodeName(outputPath).constData(), nullptr) : nullptr;
    return format ? QString::fromLatin1(format->name) : QString();
}

std::optional<bool> containerCanHold(const QString& muxer, const QString& codec, int sampleRate, int channels)
{
    const LibAv* av = LibAv::get();
    if (!av)
        return std::nullopt;
    const QByteArray muxerName = muxer.toLatin1();
    const AVOutputFormat* format = av->av_guess_format(muxerName.constData(), nullptr, nullptr);
    const AVCodecDescriptor* descriptor = av->avcodec_descriptor_get_by_name(codec.toLatin1().constData());
    if (!format || !descriptor)
        return std::nullopt;
    const int answer = av->avformat_query_codec(format, descriptor->id, FF_COMPLIANCE_NORMAL);
    if (answer >= 0)
        return answer == 1;

    // Many simple formats cannot answer that question; setting up their writer for such a stream (into
    // memory, nothing is written) tells.
    AVFormatContext* output = nullptr;
    if (av->avformat_alloc_output_context2(&output, format, nullptr, nullptr) < 0 || !output)
        return std::nullopt;
    std::optional<bool> holds;
    if (AVStream* stream = av->avformat_new_stream(output, nullptr)) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = descriptor->id;
        stream->codecpar->sample_rate = sampleRate > 0 ? sampleRate : 44100;
        av->av_channel_layout_default(&stream->codecpar->ch_layout, channels > 0 ? channels : 2);
        const bool needsFile = !(output->oformat->flags & AVFMT_NOFILE);
        if (!needsFile || av->avio_open_dyn_buf(&output->pb) >= 0) {
            holds = av->avformat_init_output(output, nullptr) >= 0;
            if (needsFile) {
                uint8_t* buffer = nullptr;
                av->avio_close_dyn_buf(output->pb, &buffer);
                av->av_free(buffer);
                output->pb = nullptr;
            }
        }
    }
    av->avformat_free_context(output);
    return holds;
}

QString containerName(const QString& muxer)
{
    const LibAv* av = LibAv::get();
    const AVOutputFormat* format =
        av ? av->av_guess_format(muxer.toLatin1().constData(), nullptr, nullptr) : nullptr;
    return format ? QString::fromUtf8(format->long_name ? format->long_name : format->name) : QString();
}

} // namespace MediaProbe
