#include "MediaProbe.h"

#include "LibAv.h"
#include "LibAvErrors.h"
#include "LibAvPointers.h"
#include "MpegAudioFrames.h"
#include "ProbeLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>

namespace MediaProbe {
namespace {

// Reading the streams needs a little of the audio; a second is plenty for the facts wanted here.
constexpr int64_t kAnalyzeMicroseconds = 1000000;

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

// FFmpeg's interrupt callback for an Abandoned.
int abandonedNow(void* abandoned)
{
    return (*static_cast<const Abandoned*>(abandoned))() ? 1 : 0;
}

// Opens the file and reads its streams; nothing, with the reason in `error`, when that fails. The context
// asks `abandoned`, when set, for as long as it lives.
InputContextPointer openInput(const LibAv& av, const QString& path, QString& error,
                              const Abandoned& abandoned = {})
{
    AVFormatContext* raw = av.avformat_alloc_context();
    if (!raw) {
        error = QCoreApplication::translate("MediaProbe", "out of memory");
        return libAvOwn<InputContextPointer>(av, nullptr);
    }
    raw->max_analyze_duration = kAnalyzeMicroseconds;
    if (abandoned)
        raw->interrupt_callback = {abandonedNow, const_cast<Abandoned*>(&abandoned)};
    int result = av.openLocalFile(raw, path);
    if (result < 0) {
        error = av.errorText(result); // avformat_open_input frees the context on failure
        return libAvOwn<InputContextPointer>(av, nullptr);
    }
    auto context = libAvOwn<InputContextPointer>(av, raw);
    result = av.avformat_find_stream_info(context.get(), nullptr);
    if (result < 0) {
        error = av.errorText(result);
        context.reset();
    }
    return context;
}

// Each common tag with the other names it goes by in files FFmpeg does not translate for us.
struct TagNames
{
    const char* key;
    std::array<const char*, 2> aliases;
};

constexpr std::array<TagNames, 8> kCommonTags{{
    {"title", {}},
    {"album", {}},
    {"artist", {}},
    {"album_artist", {"albumartist", "album artist"}},
    {"composer", {}},
    {"genre", {}},
    {"date", {"year", nullptr}},
    {"comment", {"description", nullptr}},
}};

// The value under `name`, whatever its letter case (av_dict_get ignores case unless told otherwise).
QString dictionaryValue(const LibAv& f, const AVDictionary* dictionary, const char* name)
{
    const AVDictionaryEntry* entry = f.av_dict_get(dictionary, name, nullptr, 0);
    return entry && entry->value ? QString::fromUtf8(entry->value) : QString();
}

// The container's tags first; Ogg, Opus and FLAC keep theirs with the audio stream.
void readTags(const LibAv& f, const AVFormatContext& context, int audioStream, QMap<QString, QString>& tags)
{
    const AVDictionary* places[] = {context.metadata,
                                    audioStream >= 0 ? context.streams[audioStream]->metadata : nullptr};
    for (const TagNames& tag : kCommonTags) {
        for (const AVDictionary* place : places) {
            if (!place)
                continue;
            QString value = dictionaryValue(f, place, tag.key);
            for (const char* alias : tag.aliases) {
                if (value.trimmed().isEmpty() && alias)
                    value = dictionaryValue(f, place, alias);
            }
            if (!value.trimmed().isEmpty()) {
                tags.insert(QLatin1String(tag.key), value);
                break;
            }
        }
    }
}

// A file should not need more; a damaged or hostile one is not followed past it.
constexpr unsigned kMostChapters = 10000;

// The file's own chapters, in order of their starts, each with its title.
QList<SourceChapter> readChapters(const LibAv& f, const AVFormatContext& context)
{
    QList<SourceChapter> chapters;
    for (unsigned i = 0; i < context.nb_chapters && i < kMostChapters; ++i) {
        const AVChapter* chapter = context.chapters[i];
        if (!chapter || chapter->time_base.num <= 0 || chapter->time_base.den <= 0 || chapter->start < 0)
            continue;
        SourceChapter read;
        read.title = dictionaryValue(f, chapter->metadata, "title");
        read.start = double(chapter->start) * av_q2d(chapter->time_base);
        read.end = std::max(read.start, double(chapter->end) * av_q2d(chapter->time_base));
        chapters.append(read);
    }
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const SourceChapter& a, const SourceChapter& b) { return a.start < b.start; });
    return chapters;
}

// Codecs whose every packet decodes to the stream's frame size, the last one included (its padding is trimmed
// only by what the container says, which a join by stream copy does not carry over).
bool hasFixedFrames(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
        return true;
    default:
        return false;
    }
}

// The samples a packet's decoding trims from its end (Ogg and Matroska give the packet's duration without
// them).
qint64 discardedPadding(const LibAv& f, const AVPacket* packet)
{
    size_t size = 0;
    const uint8_t* data = f.av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 8)
        return 0;
    return qint64(quint32(data[4]) | quint32(data[5]) << 8 | quint32(data[6]) << 16 | quint32(data[7]) << 24);
}

// A Vorbis stream's short and long block sizes, from the identification header in the extradata (the three
// headers in Xiph lacing); zeros when it cannot be read.
std::pair<int, int> vorbisBlockSizes(const AVCodecParameters& parameters)
{
    const uint8_t* data = parameters.extradata;
    const int size = parameters.extradata_size;
    if (!data || size < 3 || data[0] != 2)
        return {0, 0};
    int offset = 1;
    while (offset < size && data[offset] == 255) // the first header's size, laced
        ++offset;
    offset += 1;
    while (offset < size && data[offset] == 255) // the second's
        ++offset;
    offset += 1;
    constexpr int kBlockSizesAt = 28; // after type, "vorbis", version, channels, rate and three bitrates
    if (offset + kBlockSizesAt >= size || data[offset] != 1)
        return {0, 0};
    const int exponents = data[offset + kBlockSizesAt];
    return {1 << (exponents & 15), 1 << (exponents >> 4)};
}

// Vorbis packets overlap: each decodes to a quarter of its own block and a quarter of the one before, and the
// first packet of a stream gives nothing. Joined behind another file, a file's first packet gives a quarter
// of its block and of the previous file's last one. So a file's share of a joined decoding is its packets
// after the first, a quarter of its first block and a quarter of its last. FFmpeg's demuxer reports durations
// that do not follow the blocks where block sizes change, so the packets are measured with FFmpeg's Vorbis
// parser.
class VorbisBlocks final
{
    Q_DISABLE_COPY_MOVE(VorbisBlocks)

public:
    VorbisBlocks(const LibAv& f, const AVCodecParameters& parameters)
        : m_f(f)
        , m_blocks(vorbisBlockSizes(parameters))
        , m_running(libAvOwn<VorbisParserPointer>(
              f, f.av_vorbis_parse_init(parameters.extradata, parameters.extradata_size)))
        , m_single(libAvOwn<VorbisParserPointer>(
              f, f.av_vorbis_parse_init(parameters.extradata, parameters.extradata_size)))
    {}

    bool usable() const { return m_running && m_single && m_blocks.first > 0 && m_count > 0 && m_consistent; }

    void add(const AVPacket& packet)
    {
        if (!m_running || !m_single)
            return;
        const int duration = m_f.av_vorbis_parse_frame(m_running.get(), packet.data, packet.size);
        // Parsed on its own (after a short block, as a fresh parser assumes), a short block gives half its
        // size.
        m_f.av_vorbis_parse_reset(m_single.get());
        const int alone = m_f.av_vorbis_parse_frame(m_single.get(), packet.data, packet.size);
        if (duration <= 0 || alone <= 0) {
            m_consistent = false;
            return;
        }
        m_lastQuarter = (alone * 2 == m_blocks.first ? m_blocks.first : m_blocks.second) / 4;
        if (m_count++ == 0)
            m_firstQuarter = m_lastQuarter;
        else
            m_afterFirst += duration;
    }

    qint64 firstQuarter() const { return m_firstQuarter; }
    qint64 codedSamples() const { return m_firstQuarter + m_afterFirst + m_lastQuarter; }

private:
    const LibAv& m_f;
    std::pair<int, int> m_blocks; // short, long
    VorbisParserPointer m_running;
    VorbisParserPointer m_single;
    qint64 m_firstQuarter = 0;
    qint64 m_lastQuarter = 0;
    qint64 m_afterFirst = 0;
    qint64 m_count = 0;
    bool m_consistent = true;
};

// The facts of an opened file.
AudioFacts factsOf(const LibAv* av, const AVFormatContext* context, TagReading tags)
{
    AudioFacts facts;
    facts.readable = true;
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        facts.durationSeconds = double(context->duration) / AV_TIME_BASE;
    facts.durationIsEstimate = context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++facts.audioStreams;
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            facts.hasVideo = true;
        } else if (facts.pictureStream < 0) {
            facts.pictureStream = int(i);
            facts.pictureCodec = QString::fromLatin1(av->avcodec_get_name(stream->codecpar->codec_id));
        }
    }
    // The first audio stream is the one a join copies first; av_find_best_stream may prefer another.
    const int audio = LibAv::firstAudioStream(*context);
    if (tags == TagReading::Read) {
        readTags(*av, *context, audio, facts.tags);
        facts.chapters = readChapters(*av, *context);
    }
    if (audio < 0)
        return facts;
    const AVCodecParameters* parameters = context->streams[audio]->codecpar;
    facts.hasAudio = true;
    facts.audioStream = audio;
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
    // A file of audio alone tells its whole rate when the stream does not (Ogg, Matroska); with a cover in
    // it, that rate would count the picture too.
    facts.bitRate = parameters->bit_rate > 0 ? parameters->bit_rate
                    : context->bit_rate > 0 && facts.audioStreams == int(context->nb_streams)
                        ? context->bit_rate
                        : 0;
    facts.profile = parameters->profile;
    facts.decoderSetup =
        decoderSetupOf(parameters->codec_id, parameters->extradata, parameters->extradata_size);
    return facts;
}

struct CountedFrames
{
    qint64 codedSamples = 0;
    qint64 paddingSamples = 0; // what the last packet says to drop
};

// An MP3 file's packets counted from their headers alone, where the encoder's info frame counts the same.
// FFmpeg drops the padding the LAME tag declares, less the decoder's delay of 529 samples, from the end; and
// it ignores the info frame of a file much longer than the frame says (two files joined byte by byte), so a
// file whose size is not close to the one given is read packet by packet.
std::optional<CountedFrames> countMp3Frames(const QString& path, qint64 firstFrame, int samplesPerFrame)
{
    QFile file(path);
    if (firstFrame <= 0 || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const std::optional<MpegAudioFrames::InfoFrame> info = MpegAudioFrames::infoFrameBefore(file, firstFrame);
    if (!info || !info->frames || info->header.samplesPerFrame != samplesPerFrame)
        return std::nullopt;
    if (info->bytes) {
        const qint64 size = file.size() - info->position - 4; // measured from after the frame's header
        if (qAbs(size - *info->bytes) > qMin(size, *info->bytes) / 32)
            return std::nullopt;
    }
    const std::optional<qint64> frames = MpegAudioFrames::countToEnd(file, firstFrame);
    if (!frames || *frames != *info->frames)
        return std::nullopt;
    constexpr qint64 kDecoderDelay = 529;
    const qint64 padding =
        info->endPadding ? std::clamp<qint64>(*info->endPadding - kDecoderDelay, 0, samplesPerFrame) : 0;
    return CountedFrames{*frames * samplesPerFrame, padding};
}

// Where the audio of an opened file lies among its packets.
CopyTiming timingOf(const LibAv& av, AVFormatContext& context, const QString& path)
{
    CopyTiming timing;
    const int audio = LibAv::firstAudioStream(context);
    if (audio < 0) {
        timing.error = QCoreApplication::translate("MediaProbe", "no audio stream");
        return timing;
    }
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (int(i) != audio)
            context.streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream* stream = context.streams[audio];
    const AVCodecParameters& parameters = *stream->codecpar;
    timing.sampleRate = parameters.sample_rate;
    if (timing.sampleRate <= 0) {
        timing.error = QCoreApplication::translate("MediaProbe", "no sample rate");
        return timing;
    }
    const AVRational samples{1, timing.sampleRate};
    const bool fixedFrames = hasFixedFrames(parameters.codec_id) && parameters.frame_size > 0;
    std::optional<VorbisBlocks> vorbis;
    if (parameters.codec_id == AV_CODEC_ID_VORBIS)
        vorbis.emplace(av, parameters);

    const PacketPointer packet = libAvOwn<PacketPointer>(av, av.av_packet_alloc());
    if (!packet) {
        timing.error = QCoreApplication::translate("MediaProbe", "out of memory");
        return timing;
    }
    LibAvErrors errors;
    const bool mpegAudio = parameters.codec_id == AV_CODEC_ID_MP3;
    int64_t firstTimestamp = AV_NOPTS_VALUE;
    int64_t secondTimestamp = AV_NOPTS_VALUE;
    int64_t lastTimestamp = AV_NOPTS_VALUE;
    qint64 packets = 0;
    qint64 coded = 0;
    qint64 padding = 0;
    bool durationsSound = true;
    int result = 0;
    int errorsSeen = 0;
    while ((result = av.av_read_frame(&context, packet.get())) >= 0) {
        if (packet->stream_index == audio) {
            const int64_t timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const bool errorsLogged = errors.count() > errorsSeen;
            errorsSeen = errors.count();
            if (errorsLogged || (mpegAudio && !MpegAudioFrames::isWholeFrame(packet->data, packet->size))) {
                const bool timed = timestamp != AV_NOPTS_VALUE && firstTimestamp != AV_NOPTS_VALUE;
                if (timing.damagedPackets++ == 0)
                    timing.firstDamageSeconds =
                        timed ? double(timestamp - firstTimestamp) * av_q2d(stream->time_base) : 0;
            }
            if (packets == 0)
                firstTimestamp = timestamp;
            else if (packets == 1)
                secondTimestamp = timestamp;
            // FFmpeg 5.1's Ogg demuxer gives a last packet that its end trimming overreaches a duration of
            // 2^32 minus the excess; copied, that packet's page would be written after the rest of the
            // output.
            if (packet->duration < 0 || packet->duration > INT32_MAX)
                durationsSound = false;
            padding = discardedPadding(av, packet.get());
            size_t setupSize = 0;
            if (packets > 0 &&
                ((timestamp != AV_NOPTS_VALUE && lastTimestamp != AV_NOPTS_VALUE &&
                  timestamp < lastTimestamp) ||
                 av.av_packet_get_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, &setupSize)))
                timing.startsOver = true;
            if (timestamp != AV_NOPTS_VALUE)
                lastTimestamp = timestamp;
            const qint64 full = av.av_rescale_q(packet->duration, stream->time_base, samples) + padding;
            coded += fixedFrames ? parameters.frame_size : full;
            if (vorbis)
                vorbis->add(*packet);
            ++packets;
            // The first packet of an MP3 file tells where its frames begin; the rest can be counted faster.
            if (packets == 1 && parameters.codec_id == AV_CODEC_ID_MP3 && fixedFrames) {
                if (const auto counted = countMp3Frames(path, packet->pos, parameters.frame_size)) {
                    coded = counted->codedSamples;
                    padding = counted->paddingSamples;
                    av.av_packet_unref(packet.get());
                    result = AVERROR_EOF;
                    break;
                }
            }
        }
        av.av_packet_unref(packet.get());
    }
    if (result != AVERROR_EOF) {
        // The rest of the file cannot be read: a copy would end it with whatever the demuxer made of it.
        if (result == AVERROR_INVALIDDATA && timing.damagedPackets++ == 0)
            timing.firstDamageSeconds = double(coded) / timing.sampleRate;
        timing.error = av.errorText(result);
        return timing;
    }
    if (errors.count() > errorsSeen && timing.damagedPackets++ == 0)
        timing.firstDamageSeconds = double(coded) / timing.sampleRate; // at the end
    if (!durationsSound) {
        timing.error = QCoreApplication::translate("MediaProbe", "a packet's duration is out of range");
        return timing;
    }
    if (packets == 0 || firstTimestamp == AV_NOPTS_VALUE) {
        timing.error = QCoreApplication::translate("MediaProbe", "no timed audio packets");
        return timing;
    }

    // The file's own start (its time zero), which the concat demuxer anchors.
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : firstTimestamp;
    timing.codedSamples = coded;
    timing.paddingSamples = padding;
    timing.leadSamples = av.av_rescale_q(start - firstTimestamp, stream->time_base, samples);
    if (vorbis && vorbis->usable() && secondTimestamp != AV_NOPTS_VALUE) {
        // A file's audio starts with its second packet's decoding. The demuxer's timestamp for that packet is
        // not always zero (its durations are off where block sizes change), so it is the anchor's reference.
        timing.codedSamples = vorbis->codedSamples();
        timing.leadSamples = vorbis->firstQuarter();
        start = secondTimestamp;
    }
    const int64_t containerStart = context.start_time != AV_NOPTS_VALUE ? context.start_time : 0;
    // AV_TIME_BASE_Q is a C compound literal, which C++ does not have.
    const AVRational microseconds{1, AV_TIME_BASE};
    timing.anchorOffsetUs = containerStart - av.av_rescale_q(start, stream->time_base, microseconds);
    timing.known = timing.codedSamples > timing.leadSamples;
    if (!timing.known)
        timing.error = QCoreApplication::translate("MediaProbe", "the packets' timestamps do not add up");
    return timing;
}

// Audio packets decoded at most in search of the first samples: a few damaged packets at the start do not
// make a file undecodable, but a file of noise that the demuxer cuts into packets should not be read whole.
constexpr int kPacketsToTry = 256;

// Decodes the first audio stream until it gives samples; why it gives none otherwise.
QString decodingError(const LibAv& av, AVFormatContext& context, int audio)
{
    const AVStream& stream = *context.streams[audio];
    const AVCodec* codec = av.avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return QCoreApplication::translate("MediaProbe", "FFmpeg has no decoder for its audio (%1)")
            .arg(QString::fromLatin1(av.avcodec_get_name(stream.codecpar->codec_id)));
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (int(i) != audio)
            context.streams[i]->discard = AVDISCARD_ALL;
    }
    LibAvErrors errors;
    const auto reason = [&](int code) { return errors.any() ? errors.first() : av.errorText(code); };
    const auto decoder = libAvOwn<CodecContextPointer>(av, av.avcodec_alloc_context3(codec));
    const auto packet = libAvOwn<PacketPointer>(av, av.av_packet_alloc());
    const auto frame = libAvOwn<FramePointer>(av, av.av_frame_alloc());
    if (!decoder || !packet || !frame)
        return reason(AVERROR(ENOMEM));
    int result = av.avcodec_parameters_to_context(decoder.get(), stream.codecpar);
    decoder->pkt_timebase = stream.time_base;
    if (result >= 0)
        result = av.avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        return reason(result);
    // Whether the decoder has samples ready.
    const auto samplesReady = [&] {
        for (;;) {
            const int got = av.avcodec_receive_frame(decoder.get(), frame.get());
            if (got < 0)
                return false;
            const bool some = frame->nb_samples > 0;
            av.av_frame_unref(frame.get());
            if (some)
                return true;
        }
    };
    int lastFailure = AVERROR_INVALIDDATA;
    for (int tried = 0; tried < kPacketsToTry;) {
        result = av.av_read_frame(&context, packet.get());
        if (result < 0) {
            if (result != AVERROR_EOF)
                lastFailure = result;
            break;
        }
        if (packet->stream_index == audio) {
            ++tried;
            const int sent = av.avcodec_send_packet(decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                lastFailure = sent;
        }
        av.av_packet_unref(packet.get());
        if (samplesReady())
            return {};
    }
    if (av.avcodec_send_packet(decoder.get(), nullptr) >= 0 && samplesReady())
        return {};
    return errors.any() ? errors.first() : av.errorText(lastFailure);
}

} // namespace

AudioFacts probe(const QString& path, TagReading tags)
{
    return read(path, ReadingDepth{tags, false});
}

AudioFacts read(const QString& path, ReadingDepth depth, const Abandoned& abandoned)
{
    QString error;
    const LibAv* av = LibAv::get(&error);
    const InputContextPointer context = av ? openInput(*av, path, error, abandoned) : InputContextPointer();
    if (!context) {
        const QFileInfo file(path);
        if (av && file.isFile() && file.size() == 0)
            error = QCoreApplication::translate("MediaProbe", "the file is empty");
        qCDebug(lcProbe).noquote() << "cannot read" << path << "-" << error;
        AudioFacts facts;
        facts.error = error;
        return facts;
    }
    // One opening serves both: the packets the facts were read from are read again for the timing.
    AudioFacts facts = factsOf(av, context.get(), depth.tags);
    if (depth.tryDecoding && facts.hasAudio) {
        // Both read packets from the start: the timing gets an opening of its own then.
        InputContextPointer again = depth.copyTiming ? openInput(*av, path, error) : InputContextPointer();
        AVFormatContext* decoding = depth.copyTiming ? again.get() : context.get();
        facts.decodeError = decoding ? decodingError(*av, *decoding, facts.audioStream) : error;
        if (!facts.decodeError.isEmpty())
            qCDebug(lcProbe).noquote() << "cannot decode" << path << "-" << facts.decodeError;
    }
    if (depth.copyTiming && facts.hasAudio)
        facts.copyTiming = timingOf(*av, *context, path);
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
    AVFormatContext* allocated = nullptr;
    if (av->avformat_alloc_output_context2(&allocated, format, nullptr, nullptr) < 0 || !allocated)
        return std::nullopt;
    const OutputContextPointer owned = libAvOwn<OutputContextPointer>(*av, allocated);
    AVFormatContext* output = owned.get();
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
    return holds;
}

QString containerName(const QString& muxer)
{
    const LibAv* av = LibAv::get();
    const AVOutputFormat* format =
        av ? av->av_guess_format(muxer.toLatin1().constData(), nullptr, nullptr) : nullptr;
    return format ? QString::fromUtf8(format->long_name ? format->long_name : format->name) : QString();
}

CopyTiming readCopyTiming(const QString& path)
{
    CopyTiming timing;
    const LibAv* av = LibAv::get(&timing.error);
    if (!av)
        return timing;
    const InputContextPointer context = openInput(*av, path, timing.error);
    return context ? timingOf(*av, *context, path) : timing;
}

} // namespace MediaProbe
