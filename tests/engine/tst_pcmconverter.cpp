#include "LibAv.h"
#include "LibAvPointers.h"
#include "PcmConverter.h"
#include "PcmFormat.h"
#include "PcmSink.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <vector>

Q_DECLARE_METATYPE(SampleKind)

namespace {

// What a test frame holds, in 16-bit units: every sample value below is exact in each of FFmpeg's sample
// formats used here (as 16-bit, as the upper half of 32-bit, and as float v/32768).
struct Signal
{
    // A level per channel (the right channel at half the left's, so that a swap shows), or, with no level, a
    // pattern that differs from sample to sample and from channel to channel and reaches both extremes.
    qint32 level = 0;
    bool constant = false;

    qint32 value(qint64 frame, int channel) const
    {
        if (constant)
            return channel % 2 ? level / 2 : level;
        return qint32((frame * 7919 + qint64(channel) * 104729) % 65536) - 32768;
    }
};

Signal pattern()
{
    return Signal{};
}

Signal level(qint32 value)
{
    return Signal{value, true};
}

bool isPlanar(int format)
{
    return format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_S32P || format == AV_SAMPLE_FMT_FLTP;
}

int bytesOf(int format)
{
    return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P ? 2 : 4;
}

bool isFloat(int format)
{
    return format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP;
}

// One sample of `value` (16-bit units) in the given sample format, written at `into`.
void store(int format, qint32 value, unsigned char* into)
{
    if (isFloat(format)) {
        const float sample = float(value) / 32768.0f;
        std::memcpy(into, &sample, 4);
    } else if (bytesOf(format) == 2) {
        const auto sample = qint16(value);
        std::memcpy(into, &sample, 2);
    } else {
        const qint32 sample = value * 65536;
        std::memcpy(into, &sample, 4);
    }
}

// The sample format the converter is asked to give for each kind (24-bit travels in 32-bit words).
int formatOf(SampleKind kind)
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

// A decoder's frame, its samples held by the test (not reference-counted, so FFmpeg leaves them alone).
struct TestFrame
{
    FramePointer frame;
    std::vector<std::vector<unsigned char>> planes;
};

TestFrame makeFrame(const LibAv& av, int format, int rate, int channels, qint64 first, int count,
                    const Signal& signal)
{
    TestFrame made{libAvOwn<FramePointer>(av, av.av_frame_alloc()), {}};
    if (!made.frame)
        qFatal("cannot allocate a frame");
    AVFrame& frame = *made.frame;
    frame.format = format;
    frame.sample_rate = rate;
    frame.nb_samples = count;
    av.av_channel_layout_default(&frame.ch_layout, channels);
    const int bytes = bytesOf(format);
    const int planeCount = isPlanar(format) ? channels : 1;
    const int perPlane = isPlanar(format) ? 1 : channels;
    made.planes.resize(std::size_t(planeCount));
    for (int plane = 0; plane < planeCount; ++plane) {
        std::vector<unsigned char>& data = made.planes[std::size_t(plane)];
        data.resize(std::size_t(count) * std::size_t(perPlane) * std::size_t(bytes));
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < perPlane; ++c) {
                const int channel = isPlanar(format) ? plane : c;
                store(format, signal.value(first + i, channel),
                      data.data() +
                          (std::size_t(i) * std::size_t(perPlane) + std::size_t(c)) * std::size_t(bytes));
            }
        }
        frame.data[plane] = data.data();
    }
    frame.linesize[0] = int(made.planes[0].size());
    frame.extended_data = frame.data;
    return made;
}

// The raw PCM a converter should give for `frames` frames of `signal` in `output`: a mono input goes to
// every output channel.
QByteArray expectedPcm(const PcmFormat& output, int inputChannels, qint64 first, qint64 frames,
                       const Signal& signal)
{
    const int format = formatOf(output.kind);
    QByteArray bytes(frames * output.frameBytes(), Qt::Uninitialized);
    auto* into = reinterpret_cast<unsigned char*>(bytes.data());
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < output.channels; ++c) {
            store(format, signal.value(first + i, inputChannels == 1 ? 0 : c), into);
            into += output.bytesPerSample();
        }
    }
    return bytes;
}

// One sample of the converter's output, in 16-bit units.
double sampleAt(const PcmFormat& output, const QByteArray& pcm, qint64 frame, int channel)
{
    const char* at = pcm.constData() + (frame * output.channels + channel) * output.bytesPerSample();
    switch (output.kind) {
    case SampleKind::S16: {
        qint16 value;
        std::memcpy(&value, at, 2);
        return value;
    }
    case SampleKind::S24:
    case SampleKind::S32: {
        qint32 value;
        std::memcpy(&value, at, 4);
        return value / 65536.0;
    }
    case SampleKind::F32:
        break;
    }
    float value;
    std::memcpy(&value, at, 4);
    return double(value) * 32768.0;
}

// Takes what the converter gives in rooms of a fixed size, as the chunk queue does, and keeps it; with a
// limit, it takes no more after that many frames.
class RecordingSink final : public PcmSink
{
public:
    RecordingSink(int frameBytes, int room, qint64 limit = -1)
        : m_frameBytes(frameBytes)
        , m_room(room)
        , m_limit(limit)
    {}

    char* reserve(int* frames) override
    {
        qint64 room = m_room;
        if (m_limit >= 0)
            room = std::min(room, m_limit - this->frames());
        if (room <= 0)
            return nullptr;
        // Filled with a mark, so that frames committed but never written show.
        m_space.assign(std::size_t(room) * std::size_t(m_frameBytes), '\x7e');
        m_reserved = int(room);
        *frames = int(room);
        return m_space.data();
    }

    void commit(int frames) override
    {
        if (frames < 0 || frames > m_reserved)
            m_misused = true;
        frames = std::clamp(frames, 0, m_reserved);
        m_pcm.append(m_space.data(), qsizetype(frames) * m_frameBytes);
        m_reserved -= frames;
    }

    qint64 frames() const { return m_pcm.size() / m_frameBytes; }
    const QByteArray& pcm() const { return m_pcm; }
    bool misused() const { return m_misused; }

private:
    int m_frameBytes;
    int m_room;
    qint64 m_limit;
    std::vector<char> m_space;
    int m_reserved = 0;
    QByteArray m_pcm;
    bool m_misused = false;
};

// One stretch of a stream: frames of one form.
struct Stretch
{
    int format = AV_SAMPLE_FMT_S16;
    int rate = 48000;
    int channels = 2;
    Signal signal;
};

// Feeds `frames` frames of `stretch` to the converter in frames of `step`.
int feed(const LibAv& av, PcmConverter& converter, RecordingSink& sink, const Stretch& stretch, qint64 frames,
         int step)
{
    for (qint64 first = 0; first < frames; first += step) {
        const int count = int(std::min<qint64>(step, frames - first));
        const TestFrame frame =
            makeFrame(av, stretch.format, stretch.rate, stretch.channels, first, count, stretch.signal);
        if (const int result = converter.convert(*frame.frame, sink); result < 0)
            return result;
    }
    return 0;
}

// How far, at worst, the samples of `channel` in frames [from, to) are from `expected`.
double worstDeviation(const PcmFormat& output, const QByteArray& pcm, qint64 from, qint64 to, int channel,
                      double expected)
{
    double worst = 0.0;
    for (qint64 i = from; i < to; ++i)
        worst = std::max(worst, std::abs(sampleAt(output, pcm, i, channel) - expected));
    return worst;
}

} // namespace

class TestPcmConverter final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void samplesAreConvertedExactly_data();
    void samplesAreConvertedExactly();
    void rateChangeGivesTheRightLength_data();
    void rateChangeGivesTheRightLength();
    void formChangingMidStreamIsFlushedAndGoesOn_data();
    void formChangingMidStreamIsFlushedAndGoesOn();
    void aSinkThatTakesNoMoreEndsTheConversion_data();
    void aSinkThatTakesNoMoreEndsTheConversion();

private:
    const LibAv* m_av = nullptr;
};

void TestPcmConverter::initTestCase()
{
    QString error;
    m_av = LibAv::get(&error);
    QVERIFY2(m_av, qPrintable(error));
}

void TestPcmConverter::samplesAreConvertedExactly_data()
{
    QTest::addColumn<int>("inputFormat");
    QTest::addColumn<int>("inputChannels");
    QTest::addColumn<SampleKind>("outputKind");
    QTest::addColumn<int>("outputChannels");
    QTest::newRow("s16 to s16, copied") << int(AV_SAMPLE_FMT_S16) << 2 << SampleKind::S16 << 2;
    QTest::newRow("s16 planar to s16") << int(AV_SAMPLE_FMT_S16P) << 2 << SampleKind::S16 << 2;
    QTest::newRow("s16 to s32, widened") << int(AV_SAMPLE_FMT_S16) << 2 << SampleKind::S32 << 2;
    QTest::newRow("s16 to 24-bit in 32-bit words") << int(AV_SAMPLE_FMT_S16) << 2 << SampleKind::S24 << 2;
    QTest::newRow("s16 to float") << int(AV_SAMPLE_FMT_S16) << 2 << SampleKind::F32 << 2;
    QTest::newRow("s32 planar to s16") << int(AV_SAMPLE_FMT_S32P) << 2 << SampleKind::S16 << 2;
    QTest::newRow("float planar to float") << int(AV_SAMPLE_FMT_FLTP) << 2 << SampleKind::F32 << 2;
    QTest::newRow("float to s16") << int(AV_SAMPLE_FMT_FLT) << 2 << SampleKind::S16 << 2;
    QTest::newRow("float planar to s32") << int(AV_SAMPLE_FMT_FLTP) << 2 << SampleKind::S32 << 2;
    QTest::newRow("5.1 s16, copied") << int(AV_SAMPLE_FMT_S16) << 6 << SampleKind::S16 << 6;
    QTest::newRow("5.1 float planar to float") << int(AV_SAMPLE_FMT_FLTP) << 6 << SampleKind::F32 << 6;
    // A mono source in a stereo join: both channels carry it unchanged.
    QTest::newRow("mono s16 into stereo s16") << int(AV_SAMPLE_FMT_S16) << 1 << SampleKind::S16 << 2;
    QTest::newRow("mono s16 planar into stereo s32") << int(AV_SAMPLE_FMT_S16P) << 1 << SampleKind::S32 << 2;
    QTest::newRow("mono float planar into stereo float")
        << int(AV_SAMPLE_FMT_FLTP) << 1 << SampleKind::F32 << 2;
}

void TestPcmConverter::samplesAreConvertedExactly()
{
    QFETCH(int, inputFormat);
    QFETCH(int, inputChannels);
    QFETCH(SampleKind, outputKind);
    QFETCH(int, outputChannels);
    const PcmFormat output{48000, outputChannels, outputKind};
    const Stretch stretch{inputFormat, 48000, inputChannels, pattern()};
    // Frames of uneven sizes into rooms both smaller and larger than them: what does not fit one room goes
    // into the next.
    const QList<int> sizes{100, 1, 257, 64};
    qint64 total = 0;
    for (int size : sizes)
        total += size;
    const QByteArray expected = expectedPcm(output, inputChannels, 0, total, stretch.signal);
    for (int room : {7, 64, 4096}) {
        PcmConverter converter(*m_av, output);
        RecordingSink sink(output.frameBytes(), room);
        qint64 first = 0;
        for (int size : sizes) {
            const TestFrame frame =
                makeFrame(*m_av, inputFormat, 48000, inputChannels, first, size, stretch.signal);
            QCOMPARE(converter.convert(*frame.frame, sink), 0);
            first += size;
        }
        QCOMPARE(converter.flush(sink), 0);
        QVERIFY(!sink.misused());
        QCOMPARE(sink.frames(), total);
        QCOMPARE(converter.frames(), total);
        if (sink.pcm() != expected) {
            qsizetype at = 0;
            while (sink.pcm()[at] == expected[at])
                ++at;
            const qint64 frame = at / output.frameBytes();
            const int channel = int(at % output.frameBytes()) / output.bytesPerSample();
            QFAIL(qPrintable(QStringLiteral("room %1: frame %2, channel %3 is %4 where %5 was expected")
                                 .arg(room)
                                 .arg(frame)
                                 .arg(channel)
                                 .arg(sampleAt(output, sink.pcm(), frame, channel))
                                 .arg(stretch.signal.value(frame, inputChannels == 1 ? 0 : channel))));
        }
    }
}

void TestPcmConverter::rateChangeGivesTheRightLength_data()
{
    QTest::addColumn<int>("inputRate");
    QTest::addColumn<int>("outputRate");
    QTest::addColumn<int>("channels");
    QTest::newRow("44.1 kHz to 48 kHz") << 44100 << 48000 << 1;
    QTest::newRow("48 kHz to 44.1 kHz") << 48000 << 44100 << 2;
    QTest::newRow("22.05 kHz to 44.1 kHz") << 22050 << 44100 << 2;
    QTest::newRow("8 kHz to 48 kHz") << 8000 << 48000 << 1;
    QTest::newRow("96 kHz to 44.1 kHz") << 96000 << 44100 << 2;
}

void TestPcmConverter::rateChangeGivesTheRightLength()
{
    QFETCH(int, inputRate);
    QFETCH(int, outputRate);
    QFETCH(int, channels);
    const PcmFormat output{outputRate, channels, SampleKind::S16};
    const Stretch stretch{AV_SAMPLE_FMT_S16, inputRate, channels, level(10000)};
    // Half a second, in frames of 1000.
    const qint64 inputFrames = inputRate / 2;
    const qint64 expected = std::llround(double(inputFrames) * outputRate / inputRate);
    PcmConverter converter(*m_av, output);
    RecordingSink sink(output.frameBytes(), 4096);
    QCOMPARE(feed(*m_av, converter, sink, stretch, inputFrames, 1000), 0);
    const qint64 beforeFlush = sink.frames();
    QCOMPARE(converter.flush(sink), 0);
    QVERIFY(!sink.misused());
    // The resampler holds back some of the end until it is flushed.
    QVERIFY2(beforeFlush < sink.frames(), qPrintable(QString::number(beforeFlush)));
    QVERIFY2(std::abs(sink.frames() - expected) <= 2,
             qPrintable(QStringLiteral("%1 frames, about %2 expected").arg(sink.frames()).arg(expected)));
    QCOMPARE(converter.frames(), sink.frames());
    // Away from the ends, where the filter rings, the level is kept in every channel.
    for (int c = 0; c < channels; ++c) {
        const double deviation = worstDeviation(output, sink.pcm(), sink.frames() / 4, sink.frames() * 3 / 4,
                                                c, stretch.signal.value(0, c));
        QVERIFY2(deviation <= 10.0, qPrintable(QStringLiteral("channel %1 off by %2").arg(c).arg(deviation)));
    }
}

void TestPcmConverter::formChangingMidStreamIsFlushedAndGoesOn_data()
{
    // Two stretches, each of frames of one form (as a chained Ogg file gives), into 48 kHz stereo s16. A
    // stretch at 48 kHz comes out exactly; another is resampled and keeps its level.
    QTest::addColumn<int>("formatA");
    QTest::addColumn<int>("rateA");
    QTest::addColumn<int>("channelsA");
    QTest::addColumn<int>("formatB");
    QTest::addColumn<int>("rateB");
    QTest::addColumn<int>("channelsB");
    QTest::newRow("resampled, then copied")
        << int(AV_SAMPLE_FMT_S16) << 44100 << 1 << int(AV_SAMPLE_FMT_S16) << 48000 << 2;
    QTest::newRow("copied, then resampled")
        << int(AV_SAMPLE_FMT_S16) << 48000 << 2 << int(AV_SAMPLE_FMT_FLTP) << 44100 << 2;
    QTest::newRow("the channels change")
        << int(AV_SAMPLE_FMT_S16) << 48000 << 1 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 2;
    QTest::newRow("the rate changes")
        << int(AV_SAMPLE_FMT_FLTP) << 44100 << 2 << int(AV_SAMPLE_FMT_FLTP) << 22050 << 2;
}

void TestPcmConverter::formChangingMidStreamIsFlushedAndGoesOn()
{
    QFETCH(int, formatA);
    QFETCH(int, rateA);
    QFETCH(int, channelsA);
    QFETCH(int, formatB);
    QFETCH(int, rateB);
    QFETCH(int, channelsB);
    const PcmFormat output{48000, 2, SampleKind::S16};
    const auto signalFor = [&](int rate, qint32 value) {
        return rate == output.sampleRate ? pattern() : level(value);
    };
    const Stretch a{formatA, rateA, channelsA, signalFor(rateA, 8000)};
    const Stretch b{formatB, rateB, channelsB, signalFor(rateB, -12000)};
    // 0.3 s of the first form, then 0.2 s of the second.
    const qint64 framesA = rateA * 3 / 10;
    const qint64 framesB = rateB * 2 / 10;
    const qint64 expectedA = output.sampleRate * 3 / 10;
    const qint64 expectedB = output.sampleRate * 2 / 10;

    PcmConverter converter(*m_av, output);
    RecordingSink sink(output.frameBytes(), 1024);
    QCOMPARE(feed(*m_av, converter, sink, a, framesA, 1024), 0);
    QCOMPARE(feed(*m_av, converter, sink, b, framesB, 1024), 0);
    QCOMPARE(converter.flush(sink), 0);
    QVERIFY(!sink.misused());
    QCOMPARE(converter.frames(), sink.frames());
    const qint64 total = sink.frames();
    QVERIFY2(
        std::abs(total - expectedA - expectedB) <= 4,
        qPrintable(QStringLiteral("%1 frames, about %2 expected").arg(total).arg(expectedA + expectedB)));

    // Where the first stretch ends: exact when one of them was copied, else only about.
    qint64 endA = expectedA;
    if (b.rate == output.sampleRate)
        endA = total - expectedB;
    QVERIFY2(std::abs(endA - expectedA) <= 2, qPrintable(QString::number(endA)));
    const struct
    {
        const Stretch& stretch;
        qint64 inputFrames;
        qint64 from;
        qint64 to;
    } stretches[] = {{a, framesA, 0, endA}, {b, framesB, endA, total}};
    for (const auto& [stretch, inputFrames, from, to] : stretches) {
        if (stretch.rate == output.sampleRate) {
            QCOMPARE(to - from, inputFrames);
            const QByteArray expected = expectedPcm(output, stretch.channels, 0, to - from, stretch.signal);
            QVERIFY2(sink.pcm().mid(from * output.frameBytes(), (to - from) * output.frameBytes()) ==
                         expected,
                     qPrintable(QStringLiteral("frames %1 to %2 are not the copy").arg(from).arg(to)));
        } else {
            // Away from the stretch's ends, where the filter rings.
            const qint64 margin = (to - from) / 5;
            for (int c = 0; c < output.channels; ++c) {
                const double wanted = stretch.signal.value(0, stretch.channels == 1 ? 0 : c);
                const double deviation =
                    worstDeviation(output, sink.pcm(), from + margin, to - margin, c, wanted);
                QVERIFY2(deviation <= 10.0,
                         qPrintable(QStringLiteral("frames %1 to %2, channel %3: off by %4")
                                        .arg(from + margin)
                                        .arg(to - margin)
                                        .arg(c)
                                        .arg(deviation)));
            }
        }
    }
}

void TestPcmConverter::aSinkThatTakesNoMoreEndsTheConversion_data()
{
    QTest::addColumn<int>("inputRate");
    QTest::addColumn<int>("inputChannels");
    QTest::newRow("copied") << 48000 << 2;
    QTest::newRow("resampled") << 44100 << 1;
}

void TestPcmConverter::aSinkThatTakesNoMoreEndsTheConversion()
{
    QFETCH(int, inputRate);
    QFETCH(int, inputChannels);
    const PcmFormat output{48000, 2, SampleKind::S16};
    const Stretch stretch{AV_SAMPLE_FMT_S16, inputRate, inputChannels, pattern()};
    PcmConverter converter(*m_av, output);
    RecordingSink sink(output.frameBytes(), 64, 300);
    QCOMPARE(feed(*m_av, converter, sink, stretch, 4000, 1000), AVERROR_EXIT);
    QVERIFY(!sink.misused());
    QCOMPARE(sink.frames(), qint64(300));
    QCOMPARE(converter.frames(), qint64(300));
}

QTEST_GUILESS_MAIN(TestPcmConverter)
#include "tst_pcmconverter.moc"
