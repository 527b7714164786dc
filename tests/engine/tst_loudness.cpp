/*
 * Checks the loudness code against figures worked out by hand, against libebur128 and against
 * FFmpeg's own reading. Gain and true-peak tests work on samples built in memory; the metering and
 * scan tests read audio files made from filter graphs, which fixture() keeps in one temporary
 * directory for the whole run. Metering needs the library handle that initTestCase() stores in
 * m_av before the other tests. The scan tests work through signals instead: they start a
 * LoudnessScan, wait on its finished signal or cancel it, and then look at its result.
 */
#include "AudioFixtures.h"
#include "LibAv.h"
#include "LoudnessMeter.h"
#include "LoudnessScan.h"
#include "PcmGain.h"
#include "TruePeak.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <ebur128.h>
#include <vector>

// Lets a SampleKind travel in a QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and ahead of its first use in gain_data().
Q_DECLARE_METATYPE(SampleKind)

namespace {

// Raw samples of one kind from integer values (24-bit values go into the upper bits of 32-bit words).
QByteArray samplesOf(SampleKind kind, const QList<qint64>& values)
{
    // The values are appended in machine byte order, as the code under test reads them from
    // memory.
    QByteArray bytes;
    for (qint64 value : values) {
        if (kind == SampleKind::S16) {
            const auto v = qint16(value);
            bytes.append(reinterpret_cast<const char*>(&v), 2);
        } else if (kind == SampleKind::F32) {
            // Float values are given in 16-bit steps, so 32768 becomes 1.0 and 16384 becomes 0.5.
            // Dividing by a power of two is exact for the values used here, which lets gain()
            // compare bytes.
            const float v = float(value) / 32768.0f;
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        } else {
            // A 24-bit 3 becomes 768 (0x300), its low byte zero. The product is taken in 64 bits,
            // and the lowest value, -8388608, lands exactly on the lowest qint32.
            const auto v = qint32(kind == SampleKind::S24 ? value * 256 : value);
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
    }
    return bytes;
}

// A sink that keeps what it is given.
class KeepingSink final : public PcmSink
{
public:
    explicit KeepingSink(int frameBytes)
        : m_frameBytes(frameBytes)
        , m_room(std::size_t(frameBytes) * 4)
    {}
    // Offers the same four frames each time, from the start of the room, so whatever was not
    // committed is overwritten by the next round.
    char* reserve(int* frames) override
    {
        *frames = 4;
        return m_room.data();
    }
    // Copies from the start of the room, so `frames` may be at most the four that reserve()
    // offered; more would read past the vector.
    void commit(int frames) override { kept.append(m_room.data(), frames * m_frameBytes); }

    QByteArray kept;

private:
    int m_frameBytes;
    std::vector<char> m_room;
};

} // namespace

class TestLoudness final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void gain_data();
    void gain();
    void gainSinkScalesWhatIsCommitted();
    void meter_data();
    void meter();
    void truePeakIsLibebur128s_data();
    void truePeakIsLibebur128s();
    void together();
    void scanKeepsOrderAndErrors();
    void scanCancels();

private:
    // Not a slot, so QtTest does not run it as a test.
    QString fixture(const QString& name, const QString& graph, const QStringList& args = {});

    // Lives as long as the test object, so a file made by one test can be used again by a later
    // one; the directory is deleted with it.
    QTemporaryDir m_dir;
    // Null until initTestCase() has run. When that fails, QtTest runs none of the tests, so they
    // use it without a check.
    const LibAv* m_av = nullptr;
};

void TestLoudness::initTestCase()
{
    QString error;
    m_av = LibAv::get(&error);
    QVERIFY2(m_av, qPrintable(error));
}

// Makes the file on first use and afterwards finds it by its name alone. A second call with the
// same name but another graph or other arguments gets the earlier file back, so a name must stand
// for one signal.
QString TestLoudness::fixture(const QString& name, const QString& graph, const QStringList& args)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        AudioFixtures::makeFromGraph(path, graph, args);
    return path;
}

void TestLoudness::gain_data()
{
    // Column names and types must match the QFETCH lines in gain(), or the test aborts when it
    // runs.
    QTest::addColumn<SampleKind>("kind");
    QTest::addColumn<double>("gain");
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<QList<qint64>>("after");

    // Products rounded to the nearest step (halves to even) and held within the format's range.
    QTest::newRow("16-bit up") << SampleKind::S16 << 2.0 << QList<qint64>{1000, -1000, 20000, -20000, 0}
                               << QList<qint64>{2000, -2000, 32767, -32768, 0};
    // Halves go to the even neighbour: 1.5 becomes 2, 0.5 becomes 0 and 16383.5 becomes 16384.
    QTest::newRow("16-bit down") << SampleKind::S16 << 0.5 << QList<qint64>{3, -3, 32767, -32768, 1}
                                 << QList<qint64>{2, -2, 16384, -16384, 0};
    // Rounding has to happen in 24-bit steps. Halving 3 in its 32-bit word (768) would give 384,
    // which has a low byte of 0x80; the expected 2 is stored as 512. Likewise 500.5 goes to the
    // even 500.
    QTest::newRow("24-bit keeps its low byte zero")
        << SampleKind::S24 << 0.5 << QList<qint64>{3, -8388608, 8388607, 1001}
        << QList<qint64>{2, -4194304, 4194304, 500};
    // The product 16000000 would still fit the 32-bit word before its shift, but not 24 bits, so
    // the limit has to be the 24-bit one.
    QTest::newRow("24-bit held in range")
        << SampleKind::S24 << 4.0 << QList<qint64>{4000000, -4000000} << QList<qint64>{8388607, -8388608};
    // 536870911.75 rounds up to 536870912, and 1.5 goes to the even 2.
    QTest::newRow("32-bit") << SampleKind::S32 << 0.25 << QList<qint64>{2147483647, -2147483647 - 1, 6}
                            << QList<qint64>{536870912, -536870912, 2};
    // In 16-bit steps as samplesOf() takes them: 1.0 becomes 0.5, and the smallest value is halved
    // without any rounding.
    QTest::newRow("float") << SampleKind::F32 << 0.5 << QList<qint64>{32768, -16384, 2}
                           << QList<qint64>{16384, -8192, 1};
}

void TestLoudness::gain()
{
    QFETCH(SampleKind, kind);
    QFETCH(double, gain);
    QFETCH(QList<qint64>, before);
    QFETCH(QList<qint64>, after);

    QByteArray samples = samplesOf(kind, before);
    // With one channel the number of values is the number of frames as well. The samples are
    // changed in place.
    applyPcmGain(samples.data(), before.size(), PcmFormat{48000, 1, kind}, gain);
    // Compared as hex so that each byte counts, the low byte of 24-bit words included, and a
    // failure shows where they differ.
    QCOMPARE(samples.toHex(' '), samplesOf(kind, after).toHex(' '));
}

void TestLoudness::gainSinkScalesWhatIsCommitted()
{
    const PcmFormat stereo{48000, 2, SampleKind::S16};
    KeepingSink target(stereo.frameBytes());
    GainSink sink(target, stereo, 0.5);
    int room = 0;
    char* into = sink.reserve(&room);
    QVERIFY(into && room == 4);
    // Eight values make four stereo frames, which fill the room exactly.
    const QByteArray written = samplesOf(SampleKind::S16, {100, 200, 300, 400, 500, 600, 700, 800});
    std::memcpy(into, written.constData(), std::size_t(written.size()));
    // Only the committed frames count; the room's rest is not the target's.
    sink.commit(2);
    QCOMPARE(target.kept.toHex(' '), samplesOf(SampleKind::S16, {50, 100, 150, 200}).toHex(' '));
}

void TestLoudness::meter_data()
{
    QTest::addColumn<QString>("graph");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("integrated"); // LUFS; -inf: none; NaN: not looked at
    QTest::addColumn<double>("truePeak");   // dBTP; -inf: none; NaN: as FFmpeg's ebur128 filter reads it

    const double none = -INFINITY;
    // NaN equals nothing, itself included, so meter() has to recognise it with std::isnan.
    const double any = std::nan("");
    // BS.1770 sets its constant so that a 997 Hz sine in both channels of stereo reads as its own level in
    // dBFS, and one channel alone (mono) 3 dB lower.
    QTest::newRow("stereo sine at -20 dBFS")
        << QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=3") << QStringList()
        << 2 << -20.0 << -20.0;
    // The file is at 44.1 kHz while meter() asks for 48 kHz, so this row also covers a change of
    // rate.
    QTest::newRow("mono sine at -20 dBFS")
        << QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t):s=44100:d=3") << QStringList() << 1 << -23.0 << -20.0;
    // A quarter of the rate at 45 degrees: every sample lies at 0.707 of the wave's crest, which only an
    // oversampled (true) peak sees.
    QTest::newRow("peaks between the samples")
        << QStringLiteral("aevalsrc=0.5*sin(PI/2*n+PI/4)|0.5*sin(PI/2*n+PI/4):s=48000:d=2") << QStringList()
        << 2 << any << -6.02;
    // Quiet, then loud, then quiet again: the peak lies late, after blocks far below it (the sudden start
    // rings above the wave's own crest).
    QTest::newRow("a late peak between the samples")
        << QStringLiteral(
               "aevalsrc='if(between(t,2,2.3),0.5*sin(PI/2*n+PI/4),0.01*sin(2*PI*440*t))':s=48000:d=4")
        << QStringList{QStringLiteral("-ac"), QStringLiteral("2")} << 2 << any << any;
    QTest::newRow("silence") << QStringLiteral("anullsrc=r=48000:cl=stereo:d=2") << QStringList() << 2 << none
                             << none;
    // A gating block lasts 0.4 s, so 0.3 s holds no whole block and gives no loudness, yet the
    // peak is still found.
    QTest::newRow("shorter than one gating block")
        << QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=0.3") << QStringList()
        << 2 << none << -20.0;
    // The fourth channel is the LFE. Its 0.9 leaves the loudness at that of the two front sines,
    // but it does set the true peak: 20·log10(0.9) is about -0.9 dB.
    QTest::newRow("5.1, its LFE not counted")
        << QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t)|0|0.9*sin(2*PI*60*t)|0|0:s=48000:"
                          "d=3:c=5.1")
        << QStringList() << 6 << -20.0 << -0.9;
}

void TestLoudness::meter()
{
    QFETCH(QString, graph);
    QFETCH(QStringList, args);
    QFETCH(int, channels);
    QFETCH(double, integrated);
    QFETCH(double, truePeak);

    // The file is named after the row, so row tags must differ from one another. Float samples
    // keep the signal from being rounded to 16 bits, the usual format of a WAV file.
    const QString path =
        fixture(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
                    QStringLiteral(".wav"),
                graph, args + QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")});
    const std::atomic<bool> never{false};
    QString error;
    const auto meter =
        LoudnessMeter::measure(*m_av, path, PcmFormat{48000, channels, SampleKind::F32}, never, &error);
    QVERIFY2(meter, qPrintable(error));
    const Loudness loudness = meter->result();
    // Three cases: infinite means that no loudness may be reported, NaN skips the check, and a
    // number must be met within 0.1 LU.
    if (std::isinf(integrated))
        QVERIFY2(!loudness.hasLoudness(), qPrintable(QString::number(loudness.integrated)));
    else if (!std::isnan(integrated))
        QVERIFY2(std::abs(loudness.integrated - integrated) < 0.1,
                 qPrintable(QString::number(loudness.integrated)));
    // Replaces the NaN before the checks below, so that FFmpeg's reading goes through the same
    // comparison as a written figure.
    if (std::isnan(truePeak))
        truePeak = AudioFixtures::measureEbu(path).truePeak;
    if (std::isinf(truePeak))
        QVERIFY(!std::isfinite(loudness.truePeak));
    else
        QVERIFY2(std::abs(loudness.truePeak - truePeak) < 0.3,
                 qPrintable(QString::number(loudness.truePeak)));
}

void TestLoudness::truePeakIsLibebur128s_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("signal");

    // libebur128 oversamples four times below 96 kHz, twice below 192 kHz and not at all from
    // there on; the rates in these rows reach all three cases.
    QTest::newRow("white noise, 48 kHz stereo") << 48000 << 2 << QStringLiteral("noise");
    QTest::newRow("bursts and pauses, 44.1 kHz mono") << 44100 << 1 << QStringLiteral("bursts");
    QTest::newRow("peaks between samples, 48 kHz stereo") << 48000 << 2 << QStringLiteral("between");
    QTest::newRow("loud first, then quiet, 44.1 kHz 5.1") << 44100 << 6 << QStringLiteral("fading");
    QTest::newRow("a click late in quiet noise, 96 kHz stereo") << 96000 << 2 << QStringLiteral("click");
    QTest::newRow("bursts and pauses, 176.4 kHz stereo") << 176400 << 2 << QStringLiteral("bursts");
    QTest::newRow("white noise, 192 kHz 3.0") << 192000 << 3 << QStringLiteral("noise");
}

// The same figure as libebur128's own true-peak measuring of every sample, to the bit, whatever it skips.
void TestLoudness::truePeakIsLibebur128s()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, signal);

    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    // Three seconds leave room for the click, which comes at 2 s.
    const int frames = rate * 3;
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // Drawn for each sample whether or not the signal uses it, from -1 up to but not
            // including 1, and separately for each channel.
            const double noise = random.generateDouble() * 2 - 1;
            double value = 0;
            if (signal == QLatin1String("noise"))
                value = 0.8 * noise;
            else if (signal == QLatin1String("bursts")) // a third of a second on, a third off, growing
                value = std::fmod(t, 0.66) < 0.33 ? (0.2 + 0.25 * t) * noise : 0.0;
            else if (signal == QLatin1String("between")) // a quarter-rate sine, sampled between its peaks
                value =
                    0.9 * std::sin(M_PI / 2 * i + M_PI / 4) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t + c));
            else if (signal == QLatin1String("fading"))
                value = noise * std::exp(-4 * t);
            else // a click at 2 s
                value = 0.05 * noise + (i == 2 * rate + c ? 0.97 : 0.0);
            // Channels are interleaved: in stereo, frame 2 of channel 1 is at index 5.
            samples[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = float(value);
        }
    }

    ebur128_state* reference = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_TRUE_PEAK);
    QVERIFY(reference);
    // The reference gets everything in one call while TruePeak gets it in pieces, so the result
    // may not depend on where the pieces are cut.
    ebur128_add_frames_float(reference, samples.data(), std::size_t(frames));
    double expected = 0;
    for (int c = 0; c < channels; ++c) {
        double peak = 0;
        QCOMPARE(ebur128_true_peak(reference, unsigned(c), &peak), int(EBUR128_SUCCESS));
        // libebur128 tells a peak for each channel, as a linear amplitude; TruePeak::highest() is
        // held against the largest of them.
        expected = std::max(expected, peak);
    }
    ebur128_destroy(&reference);

    // Given in pieces of odd sizes, as decoders hand them over.
    TruePeak truePeak(channels, rate);
    // Used in turn, over and over: the pieces start at frames 0, 1, 301, 308, 4404, 20788, 21788
    // and so on, so that cuts fall at uneven places.
    const int pieces[] = {1, 300, 7, 4096, 16384, 1000};
    for (int at = 0, n = 0; at < frames; n++) {
        // The last piece is cut to what is left. Positions and counts are in frames, hence the
        // factor `channels` in the pointer below.
        const int count = std::min(pieces[n % 6], frames - at);
        truePeak.add(samples.data() + std::size_t(at) * std::size_t(channels), std::size_t(count));
        at += count;
    }
    // Equality is meant to be exact here. Seventeen digits are enough to tell any two doubles
    // apart when it fails.
    QVERIFY2(truePeak.highest() == expected, qPrintable(QStringLiteral("%1, libebur128 %2")
                                                            .arg(truePeak.highest(), 0, 'g', 17)
                                                            .arg(expected, 0, 'g', 17)));
}

void TestLoudness::together()
{
    // Two stereo sines of equal length, 10 dB apart: their blocks' mean energy is (1 + 0.1) / 2 of the
    // louder's, -2.6 dB, and the relative gate (10 LU below that) lets every block through.
    const QString loud =
        fixture(QStringLiteral("loud.wav"),
                QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=3"));
    // 0.0316228 is 10 to the power of -1.5, which is -30 dBFS.
    const QString quiet =
        fixture(QStringLiteral("quiet.flac"),
                QStringLiteral("aevalsrc=0.0316228*sin(2*PI*997*t)|0.0316228*sin(2*PI*997*t):"
                               "s=48000:d=3"),
                {QStringLiteral("-sample_fmt"), QStringLiteral("s32")});
    const std::atomic<bool> never{false};
    QString error;
    const PcmFormat stereo{48000, 2, SampleKind::F32};
    const auto a = LoudnessMeter::measure(*m_av, loud, stereo, never, &error);
    const auto b = LoudnessMeter::measure(*m_av, quiet, stereo, never, &error);
    QVERIFY(a && b);
    QVERIFY(std::abs(b->result().integrated + 30) < 0.1);
    const double both = LoudnessMeter::together({a.get(), b.get()});
    // About -22.6 LUFS. Averaging the two figures in decibels would give -25, so this shows that
    // energies are averaged.
    QVERIFY2(std::abs(both - (-20 + 10 * std::log10(0.55))) < 0.1, qPrintable(QString::number(both)));
    // An empty list has no blocks to average and gives the value for no loudness.
    QCOMPARE(LoudnessMeter::together({}), Loudness::kNone);
}

void TestLoudness::scanKeepsOrderAndErrors()
{
    // The same name and graph as in together(), so the file is made only once when both tests run.
    const QString tone =
        fixture(QStringLiteral("loud.wav"),
                QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=3"));
    // The "silence" row of meter() uses this name too, with the same graph but float samples.
    // Whichever test runs first makes the file, and either kind serves here.
    const QString silence =
        fixture(QStringLiteral("silence.wav"), QStringLiteral("anullsrc=r=48000:cl=stereo:d=2"));
    const QString text = m_dir.filePath(QStringLiteral("notes.wav"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("these are no samples at all, only words\n");
    file.close();
    const PcmFormat stereo{44100, 2, SampleKind::F32};
    // Good and bad sources alternate, and the tone comes first and last, so a result put in the
    // wrong place or an error that ends the scan would show.
    const QList<LoudnessScan::Source> sources{{tone, stereo},
                                              {text, stereo},
                                              {silence, stereo},
                                              {m_dir.filePath(QStringLiteral("missing.wav")), stereo},
                                              {tone, stereo}};
    LoudnessScan scan;
    // The spies are connected before start() so that they miss no signal.
    QSignalSpy progress(&scan, &LoudnessScan::progress);
    QSignalSpy finished(&scan, &LoudnessScan::finished);
    QVERIFY(scan.start(sources, 3));
    QVERIFY(!scan.start(sources)); // one at a time
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.constFirst().constFirst().value<LoudnessScan::Outcome>(), LoudnessScan::Outcome::Done);
    // Sources that fail count as progress too, so the count reaches 5 of 5 although two of them
    // cannot be read.
    QCOMPARE(progress.size(), sources.size());
    QCOMPARE(progress.constLast(), (QList<QVariant>{5, 5}));
    const LoudnessScan::Result& result = scan.result();
    QCOMPARE(result.sources.size(), sources.size());
    for (int i : {0, 4}) {
        QVERIFY(result.sources[i].error.isEmpty());
        QVERIFY(std::abs(result.sources[i].loudness.integrated + 20) < 0.1);
    }
    QVERIFY(!result.sources[1].error.isEmpty());
    QVERIFY(!result.sources[3].error.isEmpty());
    // Silence is a valid source: it has no error, only no loudness, unlike the two that could not
    // be read.
    QVERIFY(result.sources[2].error.isEmpty());
    QVERIFY(!result.sources[2].loudness.hasLoudness());
    // The two tones and the silence, as one: the silence's blocks fall under the absolute gate.
    QVERIFY(std::abs(result.together + 20) < 0.1);
}

void TestLoudness::scanCancels()
{
    const QString longer = fixture(QStringLiteral("longer.flac"),
                                   QStringLiteral("anoisesrc=color=pink:duration=30:sample_rate=48000"));
    // Eight passes over 30 seconds of noise are far more work than can be done between start() and
    // cancel().
    const QList<LoudnessScan::Source> sources(8, {longer, PcmFormat{96000, 2, SampleKind::F32}});
    LoudnessScan scan;
    QSignalSpy progress(&scan, &LoudnessScan::progress);
    QSignalSpy finished(&scan, &LoudnessScan::finished);
    QVERIFY(scan.start(sources, 2));
    scan.cancel();
    // Told before cancel() returns, and nothing of the stopped scan comes after it.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.constFirst().constFirst().value<LoudnessScan::Outcome>(),
             LoudnessScan::Outcome::Cancelled);
    QVERIFY(!scan.isRunning());
    // Delivers whatever may still be queued for this thread, so that a late signal would be caught
    // by the checks that follow.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QVERIFY(progress.isEmpty());
    QVERIFY(scan.result().sources.isEmpty());
    // The scan can start again after it.
    QVERIFY(scan.start(sources.first(1), 1));
    QVERIFY(finished.wait(60000));
    // The spy still holds the cancelled outcome as its first entry, so the second run's is the
    // last.
    QCOMPARE(finished.constLast().constFirst().value<LoudnessScan::Outcome>(), LoudnessScan::Outcome::Done);
}

// Runs on a QCoreApplication, which gives the event loop that the spies wait in and needs no
// display.
QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
