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

// One encoder's lane, read packet by packet.
class LaneReader
{
public:
    explicit LaneReader(const LibAv& av)
        : m_av(av)
        , m_packet(libAvOwn<PacketPointer>(av, av.av_packet_alloc()))
    {}

    QString open(const QString& path, AVCodecID codec)
    {
        AVFormatContext* context = m_av.avformat_alloc_context();
        if (!context || !m_packet)
            return m_av.errorText(AVERROR(ENOMEM));
        const int code = m_av.openLocalFile(context, path);
        if (code < 0)
            return m_av.errorText(code);
        m_input = libAvOwn<InputContextPointer>(m_av, context);
        if (m_input->nb_streams != 1 || m_input->streams[0]->codecpar->codec_id != codec)
            return tr("an encoder wrote something else than was asked");
        return {};
    }

    const AVCodecParameters& parameters() const { return *m_input->streams[0]->codecpar; }
    // Packets read so far, those without samples left out.
    qint64 read() const { return m_read; }

    // The next packet with samples, or null at the end; a reading error ends with `error` set. (FLAC's
    // encoder ends with a packet that only carries its STREAMINFO.)
    AVPacket* next(QString* error)
    {
        for (;;) {
            m_av.av_packet_unref(m_packet.get());
            const int code = m_av.av_read_frame(m_input.get(), m_packet.get());
            if (code == AVERROR_EOF)
                return nullptr;
            if (code < 0) {
                *error = m_av.errorText(code);
                return nullptr;
            }
            if (m_packet->size > 0) {
                ++m_read;
                return m_packet.get();
            }
        }
    }

private:
    const LibAv& m_av;
    PacketPointer m_packet;
    InputContextPointer m_input;
    qint64 m_read = 0;
};

// Writes all of `bytes`: a write that takes only part of them (the disk filling up) is followed by one for
// the rest, which fails and leaves `file` telling why.
bool writeAll(QFile& file, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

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
    bool diskFull() const { return m_diskFull; }

private:
    QString openLanes(AVCodecID codec)
    {
        for (const QString& path : m_job.lanes) {
            m_lanes.push_back(std::make_unique<LaneReader>(m_av));
            if (QString error = m_lanes.back()->open(path, codec); !error.isEmpty())
                return error;
        }
        for (const SpanAssembler::Span& span : m_job.spans) {
            if (span.lane < 0 || span.lane >= int(m_lanes.size()))
                return tr("a part names no encoder");
        }
        return m_lanes.empty() ? tr("there is nothing to join") : QString();
    }

    // What a failed write of `file` tells, noting a full disk.
    QString writeFailure(const QFile& file)
    {
        m_diskFull = m_diskFull || file.error() == QFileDevice::ResourceError;
        return file.errorString();
    }

    // The same for one of FFmpeg's error codes.
    QString libAvFailure(int code)
    {
        m_diskFull = m_diskFull || code == AVERROR(ENOSPC);
        return m_av.errorText(code);
    }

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
    std::vector<std::unique_ptr<LaneReader>> m_lanes;
    bool m_diskFull = false;
};

QString Assembly::flac()
{
    if (QString error = openLanes(AV_CODEC_ID_FLAC); !error.isEmpty())
        return error;
    const AVCodecParameters& first = m_lanes.front()->parameters();
    if (first.extradata_size < FlacFrames::kStreamInfoBytes)
        return tr("an encoder wrote no STREAMINFO");
    const QByteArray streamInfo(reinterpret_cast<const char*>(first.extradata), FlacFrames::kStreamInfoBytes);
    const qint64 blockSize = (quint8(streamInfo[0]) << 8) | quint8(streamInfo[1]);
    // Unbuffered: frames are large, and a write that fails says why at once (a full disk among them).
    QFile output(m_job.output);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return output.errorString();
    // The stream's marker and the STREAMINFO, written again at the end. The lanes' files do not say where
    // the speakers are, and FLAC's default for a count is not always the output's (5.0 and 5.1 put their
    // surrounds at the sides, FFmpeg's at the back): a channel mask among the comments tells. FFmpeg, adding
    // the tags, reads it and writes it again where one encoder would have.
    const QByteArray layout =
        m_job.channelMask != 0 ? FlacFrames::channelMaskBlock(m_job.channelMask) : QByteArray();
    if (!writeAll(output,
                  QByteArrayView(layout.isEmpty() ? "fLaC\x80\x00\x00\x22" : "fLaC\x00\x00\x00\x22", 8)) ||
        !writeAll(output, streamInfo) || !writeAll(output, layout))
        return writeFailure(output);

    qint64 frameNumber = 0;
    quint32 minFrameBytes = 0xFFFFFF;
    quint32 maxFrameBytes = 0;
    QString error;
    for (const SpanAssembler::Span& span : m_job.spans) {
        LaneReader& lane = *m_lanes[std::size_t(span.lane)];
        if (blockSize <= 0 || span.firstFrame != frameNumber * blockSize ||
            span.laneFirst != lane.read() * blockSize)
            return tr("the encoded parts do not line up with FLAC's frames");
        for (qint64 i = 0; i < (span.frames + blockSize - 1) / blockSize; ++i) {
            AVPacket* packet = lane.next(&error);
            if (!packet)
                return error.isEmpty() ? tr("an encoded part is shorter than its samples") : error;
            if (cancelled(&error))
                return error;
            const QByteArray frame = FlacFrames::renumbered(
                QByteArray::fromRawData(reinterpret_cast<const char*>(packet->data), packet->size),
                quint32(frameNumber));
            if (frame.isEmpty())
                return tr("an encoded part holds a frame FLAC does not know");
            minFrameBytes = std::min(minFrameBytes, quint32(frame.size()));
            maxFrameBytes = std::max(maxFrameBytes, quint32(frame.size()));
            if (!writeAll(output, frame))
                return writeFailure(output);
            ++frameNumber;
        }
    }
    for (const std::unique_ptr<LaneReader>& lane : m_lanes) {
        if (lane->next(&error) || !error.isEmpty())
            return error.isEmpty() ? tr("an encoded part is longer than its samples") : error;
    }
    if (frameNumber != (m_job.totalFrames + blockSize - 1) / blockSize)
        return tr("the encoded parts do not add up to the output's length");
    const QByteArray final =
        FlacFrames::withTotals(streamInfo, m_job.totalFrames, minFrameBytes, maxFrameBytes, m_job.md5);
    if (final.isEmpty())
        return tr("the stream's totals cannot be written");
    if (!output.seek(8) || !writeAll(output, final) || !output.flush())
        return writeFailure(output);
    return {};
}

QString Assembly::aac()
{
    if (QString error = openLanes(AV_CODEC_ID_AAC); !error.isEmpty())
        return error;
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

    const AVRational sampleTime{1, m_job.sampleRate};
    AVStream* stream = m_av.avformat_new_stream(context, nullptr);
    if (!stream || m_av.avcodec_parameters_copy(stream->codecpar, &m_lanes.front()->parameters()) < 0)
        return m_av.errorText(AVERROR(ENOMEM));
    stream->codecpar->codec_tag = 0;
    stream->time_base = sampleTime;
    if (const int code = m_av.avio_open(&context->pb, url.constData(), AVIO_FLAG_WRITE); code < 0)
        return libAvFailure(code);
    if (const int code = m_av.avformat_write_header(context, nullptr); code < 0)
        return libAvFailure(code);

    const qint64 packetsWanted = (m_job.totalFrames + kAacPriming + kAacFrame - 1) / kAacFrame;
    qint64 written = 0;
    QString error;
    for (qsizetype k = 0; k < m_job.spans.size(); ++k) {
        const SpanAssembler::Span& span = m_job.spans[k];
        LaneReader& lane = *m_lanes[std::size_t(span.lane)];
        const qint64 leadIn = span.firstFrame - span.inputFirst;
        if (leadIn % kAacFrame != 0 || span.laneFirst % kAacFrame != 0 || span.firstFrame % kAacFrame != 0)
            return tr("the encoded parts do not line up with AAC's frames");
        // A lane's packet p sounds its input's samples from (p - 1) frames on: the first span keeps the
        // priming frame, every other one starts after its lead-in and the frame that primed it.
        const qint64 first = k == 0 ? 0 : (span.laneFirst + leadIn) / kAacFrame + 1;
        const bool last = k + 1 == m_job.spans.size();
        const qint64 keep = last ? packetsWanted - written : span.frames / kAacFrame + (k == 0 ? 1 : 0);
        if (lane.read() > first)
            return tr("the encoded parts overlap");
        for (qint64 kept = 0; kept < keep;) {
            AVPacket* packet = lane.next(&error);
            if (!packet)
                return error.isEmpty() ? tr("an encoded part is shorter than its samples") : error;
            if (cancelled(&error))
                return error;
            if (lane.read() <= first)
                continue;
            const qint64 pts = written * kAacFrame - kAacPriming;
            packet->stream_index = 0;
            packet->pts = m_av.av_rescale_q(pts, sampleTime, stream->time_base);
            packet->dts = packet->pts;
            packet->duration = m_av.av_rescale_q(std::min(kAacFrame, m_job.totalFrames - pts), sampleTime,
                                                 stream->time_base);
            packet->pos = -1;
            if (const int code = m_av.av_write_frame(context, packet); code < 0)
                return libAvFailure(code);
            ++kept;
            ++written;
        }
    }
    if (const int code = m_av.av_write_trailer(context); code < 0)
        return libAvFailure(code);
    // What is still buffered is written as the file closes, and may not fit either.
    if (const int code = m_av.avio_closep(&context->pb); code < 0)
        return libAvFailure(code);
    return {};
}

} // namespace

SpanAssembler::Outcome SpanAssembler::assemble(const LibAv& av, const Job& job,
                                               const std::atomic<bool>& cancelRequested)
{
    if (job.spans.isEmpty() || job.lanes.isEmpty() || job.totalFrames <= 0 || job.sampleRate <= 0)
        return {tr("there is nothing to join")};
    Assembly assembly(av, job, cancelRequested);
    QString error;
    switch (job.codec) {
    case SpanCodec::Flac:
        error = assembly.flac();
        break;
    case SpanCodec::Aac:
        error = assembly.aac();
        break;
    case SpanCodec::None:
        return {tr("the encoded parts cannot be joined")};
    }
    return {error, assembly.diskFull()};
}
