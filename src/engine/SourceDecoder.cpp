#include "SourceDecoder.h"

#include "LibAv.h"
#include "LibAvErrors.h"
#include "LibAvPointers.h"
#include "PcmConverter.h"
#include "Translation.h"

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(SourceDecoder)

// Lets a stop end the opening or reading of a file that takes long (a slow disk, a network share).
int interrupted(void* stop)
{
    return static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

SourceDecoder::SourceDecoder(const LibAv& av, const PcmFormat& output, const std::atomic<bool>& stop)
    : m_av(av)
    , m_output(output)
    , m_stop(stop)
{}

SourceDecoder::Ending SourceDecoder::decode(const QString& path, PcmSink& sink)
{
    m_error.clear();
    m_frames = 0;
    m_damage = {};
    LibAvErrors errors;
    double position = -1; // seconds into the stream of the packet at hand
    const auto failed = [&](int code) {
        if (m_stop.load())
            return Ending::Stopped;
        m_error = errors.any() ? errors.first() : m_av.errorText(code);
        if (position >= 0)
            m_error = tr("%1 (at %2 s)").arg(m_error, QString::number(position, 'f', 1));
        return Ending::Failed;
    };
    // A packet left out: `code` is what the libraries returned, unless they logged a reason.
    const auto damaged = [&](int code) {
        ++m_damage.frames;
        if (m_damage.firstSeconds < 0)
            m_damage.firstSeconds = qMax(position, 0.0);
        if (m_damage.firstError.isEmpty())
            m_damage.firstError = errors.any() ? errors.first() : m_av.errorText(code);
    };

    const auto packet = libAvOwn<PacketPointer>(m_av, m_av.av_packet_alloc());
    const auto frame = libAvOwn<FramePointer>(m_av, m_av.av_frame_alloc());
    auto input = libAvOwn<InputContextPointer>(m_av, m_av.avformat_alloc_context());
    if (!input || !packet || !frame)
        return failed(AVERROR(ENOMEM));
    input->interrupt_callback = {interrupted, const_cast<std::atomic<bool>*>(&m_stop)};
    AVFormatContext* opening = input.release();
    int result = m_av.openLocalFile(opening, path);
    if (result < 0) { // the context is freed on failure
        if (failed(result) == Ending::Stopped)
            return Ending::Stopped;
        if (result == AVERROR_INVALIDDATA || result == AVERROR_EOF)
            m_error = tr("it is not a media file FFmpeg can read (%1)").arg(m_error);
        return Ending::Failed;
    }
    input.reset(opening);
    result = m_av.avformat_find_stream_info(input.get(), nullptr);
    if (result < 0)
        return failed(result);
    // What the look at the first packets logged is logged again when they are decoded below.
    errors.clear();
    const int audio = LibAv::firstAudioStream(*input);
    if (audio < 0) {
        m_error = tr("it holds no audio");
        return Ending::Failed;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (int(i) != audio)
            input->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream& stream = *input->streams[audio];
    const AVCodec* codec = m_av.avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        m_error = tr("FFmpeg has no decoder for its audio (%1)")
                      .arg(QString::fromLatin1(m_av.avcodec_get_name(stream.codecpar->codec_id)));
        return Ending::Failed;
    }
    const auto decoder = libAvOwn<CodecContextPointer>(m_av, m_av.avcodec_alloc_context3(codec));
    if (!decoder)
        return failed(AVERROR(ENOMEM));
    result = m_av.avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    // The packets' time base, as FFmpeg's program sets it: what the decoder drops is measured in it.
    decoder->pkt_timebase = stream.time_base;
    if (result >= 0)
        result = m_av.avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        return failed(result);

    PcmConverter converter(m_av, m_output);
    int sinkFailure = 0; // the converter's or the sink's: it ends the decoding
    // Takes every frame the decoder has ready; gives 0, or the decoder's error for a frame it lost.
    const auto receive = [&]() {
        for (;;) {
            int got = m_av.avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return 0;
            if (got < 0)
                return got;
            got = converter.convert(*frame, sink);
            m_av.av_frame_unref(frame.get());
            if (got < 0) {
                sinkFailure = got;
                return 0;
            }
        }
    };
    // Whether a decoding step's result ends the decoding rather than losing one packet.
    const auto ends = [&](int code) { return sinkFailure != 0 || code == AVERROR(ENOMEM); };
    const int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    for (;;) {
        if (m_stop.load())
            return Ending::Stopped;
        const int errorsBefore = errors.count();
        result = m_av.av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result == AVERROR_INVALIDDATA && converter.frames() > 0) {
            // FFmpeg's program, too, stops reading a file whose data cannot be read further.
            damaged(result);
            m_damage.endedEarly = true;
            break;
        }
        if (result < 0)
            return failed(result);
        if (packet->stream_index != audio) {
            m_av.av_packet_unref(packet.get());
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE)
            position = double(packet->pts - start) * av_q2d(stream.time_base);
        int sent = m_av.avcodec_send_packet(decoder.get(), packet.get());
        int received = 0;
        if (sent == AVERROR(EAGAIN)) {
            received = receive();
            if (!ends(received))
                sent = m_av.avcodec_send_packet(decoder.get(), packet.get());
        }
        m_av.av_packet_unref(packet.get());
        if (!ends(sent) && !ends(received))
            received = qMin(received, receive());
        if (sinkFailure == AVERROR_EXIT)
            return Ending::Stopped;
        if (ends(sent) || ends(received))
            return failed(sinkFailure != 0 ? sinkFailure : AVERROR(ENOMEM));
        if (sent < 0 || received < 0 || errors.count() > errorsBefore)
            damaged(sent < 0 ? sent : received);
    }
    // The end: what the decoder and the resampler still hold.
    const int errorsBefore = errors.count();
    const int sent = m_av.avcodec_send_packet(decoder.get(), nullptr);
    const int received = ends(sent) ? 0 : receive();
    if (sinkFailure == 0)
        sinkFailure = converter.flush(sink);
    if (sinkFailure == AVERROR_EXIT)
        return Ending::Stopped;
    if (ends(sent) || sinkFailure < 0)
        return failed(sinkFailure < 0 ? sinkFailure : sent);
    if (received < 0 || errors.count() > errorsBefore)
        damaged(received);
    m_frames = converter.frames();
    return Ending::Done;
}
