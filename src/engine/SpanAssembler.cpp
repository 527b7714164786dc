#include "SpanAssembler.h"

#include "FfmpegUrl.h"
#include "FlacFrames.h"
#include "LibAv.h"
#include "LibAvPointers.h"
#include "Translation.h"

#include <QFile>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(SpanAssembler)

// Samples per channel in an AAC frame; FFmpeg's encoder primes its output with one frame.
constexpr qint64 kAacFrame = 1024;
constexpr qint64 kAacPriming = 1024;

// One span's file, read packet by packet.
class SpanReader
{
public:
    explicit SpanReader(const LibAv& av)
        : m_av(av)
        , m_packet(libAvOwn<PacketPointer>(av, av.av_packet_alloc()))
    {}

    QString open(const QString& path)
    {
        AVFormatContext* context = m_av.avformat_alloc_context();
        if (!context || !m_packet)
            return m_av.errorText(AVERROR(ENOMEM));
        const int code = m_av.openLocalFile(context, path);
        if (code < 0)
            return m_av.errorText(code);
        m_input = libAvOwn<InputContextPointer>(m_av, context);
        if (m_input->nb_streams != 1 || m_input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return tr("an encoded part holds no single audio stream");
        return {};
    }

    const AVCodecParameters& parameters() const { return *m_input->streams[0]->codecpar; }

    // The next packet, or null at the end; a reading error ends with `error` set.
    AVPacket* next(QString* error)
    {
        m_av.av_packet_unref(m_packet.get());
        const int code = m_av.av_read_frame(m_input.get(), m_packet.get());
        if (code == AVERROR_EOF)
            return nullptr;
        if (code < 0) {
            *error = m_av.errorText(code);
            return nullptr;
        }
        return m_packet.get();
    }

private:
    const LibAv& m_av;
    PacketPointer m_packet;
    InputContextPointer m_input;
};

class Assembly
{
public:
    Assembly(const LibAv& av, const SpanAssembler::Job& job, const std::atomic<bool>& cancelRequested)
        : m_av(av)
        , m_job(job)
        , m_cancelRequested(cancelRequested)
    {}

    QString flac();
    QString aac();

private:
    bool cancelled(QString* error) const
    {
        if (!m_cancelRequested.load())
            return false;
        *error = tr("the join was cancelled");
        return true;
    }

    const LibAv& m_av;
    const SpanAssembler::Job& m_job;
    const std::atomic<bool>& m_cancelRequested;
};

QString Assembly::flac()
{
    QFile output(m_job.output);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return output.errorString();
    QByteArray streamInfo;
    qint64 frameNumber = 0;
    quint32 minFrameBytes = 0xFFFFFF;
    quint32 maxFrameBytes = 0;
    int blockSize = 0;
    for (const SpanAssembler::Span& span : m_job.spans) {
        SpanReader reader(m_av);
        if (QString error = reader.open(span.path); !error.isEmpty())
            return error;
        const AVCodecParameters& parameters = reader.parameters();
        if (parameters.codec_id != AV_CODEC_ID_FLAC ||
            parameters.extradata_size < FlacFrames::kStreamInfoBytes)
            return tr("an encoded part is not FLAC");
        if (streamInfo.isEmpty()) {
            streamInfo =
                QByteArray(reinterpret_cast<const char*>(parameters.extradata), FlacFrames::kStreamInfoBytes);
            blockSize = (quint8(streamInfo[0]) << 8) | quint8(streamInfo[1]);
            // The stream's marker and its one metadata block (the last), the STREAMINFO, written again at the
            // end.
            output.write("fLaC\x80\x00\x00\x22", 8);
            output.write(streamInfo);
        }
        if (blockSize <= 0 || span.firstFrame != frameNumber * blockSize)
            return tr("the encoded parts do not line up with FLAC's frames");
        QString error;
        while (AVPacket* packet = reader.next(&error)) {
            if (cancelled(&error))
                return error;
            // The encoder's last word, its STREAMINFO, comes as a packet without samples.
            if (packet->size == 0)
                continue;
            const QByteArray frame = FlacFrames::renumbered(
                QByteArray::fromRawData(reinterpret_cast<const char*>(packet->data), packet->size),
                quint32(frameNumber));
            if (frame.isEmpty())
                return tr("an encoded part holds a frame FLAC does not know");
            minFrameBytes = std::min(minFrameBytes, quint32(frame.size()));
            maxFrameBytes = std::max(maxFrameBytes, quint32(frame.size()));
            if (output.write(frame) != frame.size())
                return output.errorString();
            ++frameNumber;
        }
        if (!error.isEmpty())
            return error;
        if (frameNumber * blockSize < span.firstFrame + span.frames)
            return tr("an encoded part is shorter than its samples");
    }
    if (streamInfo.isEmpty() || frameNumber != (m_job.totalFrames + blockSize - 1) / blockSize)
        return tr("the encoded parts do not add up to the output's length");
    const QByteArray final =
        FlacFrames::withTotals(streamInfo, m_job.totalFrames, minFrameBytes, maxFrameBytes, m_job.md5);
    if (final.isEmpty() || !output.seek(8) || output.write(final) != final.size() || !output.flush())
        return output.errorString();
    return {};
}

QString Assembly::aac()
{
    const QByteArray url = FfmpegUrl::forFileEncoded(m_job.output);
    AVFormatContext* context = nullptr;
    if (m_av.avformat_alloc_output_context2(&context, nullptr, m_job.muxer.toUtf8().constData(),
                                            url.constData()) < 0 ||
        !context)
        return tr("FFmpeg has no %1 muxer").arg(m_job.muxer);
    // The context is freed with its file closed, however this ends.
    struct Closer
    {
        const LibAv& av;
        AVFormatContext* context;
        ~Closer()
        {
            if (context->pb)
                av.avio_closep(&context->pb);
            av.avformat_free_context(context);
        }
    } closer{m_av, context};

    AVStream* stream = nullptr;
    const AVRational sampleTime{1, m_job.sampleRate};
    const qint64 packetsWanted = (m_job.totalFrames + kAacPriming + kAacFrame - 1) / kAacFrame;
    qint64 written = 0;
    for (qsizetype k = 0; k < m_job.spans.size(); ++k) {
        const SpanAssembler::Span& span = m_job.spans[k];
        SpanReader reader(m_av);
        if (QString error = reader.open(span.path); !error.isEmpty())
            return error;
        if (reader.parameters().codec_id != AV_CODEC_ID_AAC)
            return tr("an encoded part is not AAC");
        const qint64 leadIn = span.firstFrame - span.inputFirst;
        if (leadIn % kAacFrame != 0 || span.firstFrame % kAacFrame != 0)
            return tr("the encoded parts do not line up with AAC's frames");
        if (!stream) {
            stream = m_av.avformat_new_stream(context, nullptr);
            if (!stream || m_av.avcodec_parameters_copy(stream->codecpar, &reader.parameters()) < 0)
                return m_av.errorText(AVERROR(ENOMEM));
            stream->codecpar->codec_tag = 0;
            stream->time_base = sampleTime;
            if (const int code = m_av.avio_open(&context->pb, url.constData(), AVIO_FLAG_WRITE); code < 0)
                return m_av.errorText(code);
            if (const int code = m_av.avformat_write_header(context, nullptr); code < 0)
                return m_av.errorText(code);
        }
        // A span's frame j sounds the input's samples from (j - 1) frames on; the first span keeps the
        // priming frame, the others drop their lead-in and the frame that primed them.
        const qint64 skip = k == 0 ? 0 : leadIn / kAacFrame + 1;
        const bool last = k + 1 == m_job.spans.size();
        const qint64 keep = span.frames / kAacFrame + (k == 0 ? 1 : 0);
        qint64 index = 0;
        qint64 kept = 0;
        QString error;
        while (AVPacket* packet = reader.next(&error)) {
            if (cancelled(&error))
                return error;
            if (index++ < skip)
                continue;
            if (!last && kept == keep)
                break;
            const qint64 pts = written * kAacFrame - kAacPriming;
            packet->stream_index = 0;
            packet->pts = m_av.av_rescale_q(pts, sampleTime, stream->time_base);
            packet->dts = packet->pts;
            packet->duration = m_av.av_rescale_q(std::min(kAacFrame, m_job.totalFrames - pts), sampleTime,
                                                 stream->time_base);
            packet->pos = -1;
            if (const int code = m_av.av_write_frame(context, packet); code < 0)
                return m_av.errorText(code);
            ++kept;
            ++written;
        }
        if (!error.isEmpty())
            return error;
        if (!last && kept != keep)
            return tr("an encoded part is shorter than its samples");
    }
    if (!stream || written != packetsWanted)
        return tr("the encoded parts do not add up to the output's length");
    if (const int code = m_av.av_write_trailer(context); code < 0)
        return m_av.errorText(code);
    return {};
}

} // namespace

QString SpanAssembler::assemble(const LibAv& av, const Job& job, const std::atomic<bool>& cancelRequested)
{
    if (job.spans.isEmpty() || job.totalFrames <= 0 || job.sampleRate <= 0)
        return tr("there is nothing to join");
    Assembly assembly(av, job, cancelRequested);
    switch (job.codec) {
    case SpanCodec::Flac:
        return assembly.flac();
    case SpanCodec::Aac:
        return assembly.aac();
    case SpanCodec::None:
        break;
    }
    return tr("the encoded parts cannot be joined");
}
