#include "AudioFixtures.h"
#include "CopyCheck.h"
#include "JoinHarness.h"
#include "JoinProgress.h"
#include "OutputFormatByName.h"

namespace {

AudioFacts facts(const char* codec, int rate, int channels, const char* format = "fltp")
{
    AudioFacts f;
    f.readable = true;
    f.hasAudio = true;
    f.codec = QLatin1String(codec);
    f.sampleRate = rate;
    f.channels = channels;
    f.sampleFormat = QLatin1String(format);
    f.durationSeconds = 1;
    return f;
}

// The same, decoded with the given set-up: bits per sample, profile and set-up data.
AudioFacts facts(const char* codec, int rate, int channels, int bits, int profile, const QByteArray& setup)
{
    AudioFacts f = facts(codec, rate, channels);
    f.bitsPerSample = bits;
    f.profile = profile;
    f.decoderSetup = setup;
    return f;
}

} // namespace

// The join knows its sources: a stream copy of sources that do not match is refused before FFmpeg runs, and
// the progress follows FFmpeg's reports. (Cancelling, in each stage of a join, is tst_joinrun's.)
class TestCopyCheck final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        AudioFixtures::makeTone(file(QStringLiteral("a.mp3")), 3.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100);
        AudioFixtures::makeTone(file(QStringLiteral("b.wav")), 3.0, {}, 22050);
        AudioFixtures::makeTone(file(QStringLiteral("c.mp3")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100);
        // Ten minutes that FFmpeg takes a few seconds to re-encode, in a small file.
        AudioFixtures::makeTone(file(QStringLiteral("long.flac")), 600.0,
                                {QStringLiteral("-c:a"), QStringLiteral("flac")}, 8000);
    }

    void refusalTexts_data()
    {
        QTest::addColumn<QList<AudioFacts>>("sources");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("refusal");
        const QString advice = QStringLiteral(" Joining without re-encoding would produce a broken file. "
                                              "Tick \"Re-encode (SLOW)\" to join these files.");
        QTest::newRow("alike") << QList<AudioFacts>{facts("mp3", 44100, 2), facts("mp3", 44100, 2)}
                               << "/o/x.mp3" << QString();
        QTest::newRow("codec and sample rate")
            << QList<AudioFacts>{facts("mp3", 44100, 1), facts("pcm_s16le", 22050, 1, "s16")} << "/o/x.mp3"
            << QStringLiteral("b.wav differs from a.mp3 in codec (pcm_s16le, mp3) and sample rate (22050 Hz, "
                              "44100 Hz).") +
                   advice;
        QTest::newRow("three at once")
            << QList<AudioFacts>{facts("mp3", 44100, 2), facts("aac", 48000, 1)} << "/o/x.mka"
            << QStringLiteral(
                   "b.wav differs from a.mp3 in codec (aac, mp3), sample rate (48000 Hz, 44100 Hz) and "
                   "channel count (1, 2).") +
                   advice;
        QTest::newRow("PCM sample format")
            << QList<AudioFacts>{facts("pcm_s16le", 44100, 2, "s16"), facts("pcm_s16le", 44100, 2, "s32")}
            << "/o/x.wav" << QStringLiteral("b.wav differs from a.mp3 in sample format (s32, s16).") + advice;
        QTest::newRow("sample format of a compressed codec does not count")
            << QList<AudioFacts>{facts("mp3", 44100, 2, "fltp"), facts("mp3", 44100, 2, "s16p")} << "/o/x.mp3"
            << QString();
        QTest::newRow("bits per sample")
            << QList<AudioFacts>{facts("flac", 44100, 2, 16, -1, {}), facts("flac", 44100, 2, 24, -1, {})}
            << "/o/x.ogg" << QStringLiteral("b.wav differs from a.mp3 in bits per sample (24, 16).") + advice;
        QTest::newRow("Vorbis set-up")
            << QList<AudioFacts>{facts("vorbis", 44100, 2, 0, -1, "books q5"),
                                 facts("vorbis", 44100, 2, 0, -1, "books q2")}
            << "/o/x.ogg" << QStringLiteral("b.wav differs from a.mp3 in encoder set-up.") + advice;
        QTest::newRow("Vorbis alike") << QList<AudioFacts>{facts("vorbis", 44100, 2, 0, -1, "books q5"),
                                                           facts("vorbis", 44100, 2, 0, -1, "books q5")}
                                      << "/o/x.ogg" << QString();
        QTest::newRow("AAC profile")
            << QList<AudioFacts>{facts("aac", 44100, 2, 0, 1, "\x12\x10"),
                                 facts("aac", 44100, 2, 0, 4, "\x2b\x92")}
            << "/o/x.m4a" << QStringLiteral("b.wav differs from a.mp3 in profile (HE-AAC, AAC-LC).") + advice;
        QTest::newRow("Opus channel mapping")
            << QList<AudioFacts>{facts("opus", 48000, 2, 0, -1, "\x02\x00"),
                                 facts("opus", 48000, 2, 0, -1, "\x02\x01")}
            << "/o/x.opus" << QStringLiteral("b.wav differs from a.mp3 in channel mapping.") + advice;
        QTest::newRow("container") << QList<AudioFacts>{facts("mp3", 44100, 2), facts("mp3", 44100, 2)}
                                   << "/o/mix.flac"
                                   << QStringLiteral(
                                          "mix.flac (raw FLAC) cannot hold mp3 audio without "
                                          "re-encoding, so joining without re-encoding would fail. Tick "
                                          "\"Re-encode (SLOW)\" to join these files.");
    }

    void refusalTexts()
    {
        QFETCH(QList<AudioFacts>, sources);
        QFETCH(QString, output);
        QFETCH(QString, refusal);
        QCOMPARE(CopyCheck::refusal({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.wav")}, sources, output,
                                    MediaProbe::muxerFor(output)),
                 refusal);
    }

    void progressReports_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("percent");
        QTest::newRow("nothing yet") << QList<QByteArray>{"Input #0, concat\n"} << 0;
        QTest::newRow("one report") << QList<QByteArray>{"size=  10kB time=00:00:05.00 bitrate=1\r"} << 50;
        QTest::newRow("split across chunks")
            << QList<QByteArray>{"size= 1kB ti", "me=00:00:0", "2.50 bitrate=\r"} << 25;
        QTest::newRow("an unfinished report waits") << QList<QByteArray>{"time=00:00:07.00 bit"} << 0;
        QTest::newRow("not known yet") << QList<QByteArray>{"size=N/A time=N/A bitrate=N/A\r"} << 0;
        QTest::newRow("never back") << QList<QByteArray>{"time=00:00:06.00 \r", "time=00:00:03.00 \r"} << 60;
        QTest::newRow("never past 100") << QList<QByteArray>{"time=00:00:11.00 \r"} << 100;
        QTest::newRow("hours") << QList<QByteArray>{"time=01:00:00.00 \r"} << 100;
    }

    void progressReports()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, percent);
        JoinProgress progress;
        progress.start(10.0);
        for (const QByteArray& chunk : chunks)
            progress.feed(chunk);
        QCOMPARE(progress.percent(), percent);

        JoinProgress unknown;
        unknown.start(-1);
        for (const QByteArray& chunk : chunks)
            unknown.feed(chunk);
        QCOMPARE(unknown.percent(), -1);
        QVERIFY(unknown.statusText(QStringLiteral("Saving x..."))
                    .startsWith(QLatin1String("Saving x... 0:00 elapsed")));
    }

    void mixedSourcesAreRefusedInCopyModeOnly()
    {
        const QStringList sources{file(QStringLiteral("a.mp3")), file(QStringLiteral("b.wav"))};
        {
            JoinHarness h;
            h.installStubFfmpeg("exit 1\n");
            JoinOutcome::Kind result{};
            QVERIFY(h.run(sources, {false, outputFormat("MP3")}, file(QStringLiteral("copied")), &result));
            QCOMPARE(result, JoinOutcome::Kind::Refused);
            const auto warnings = h.prompts.ofKind(QStringLiteral("message"));
            QCOMPARE(warnings.size(), 1);
            QCOMPARE(warnings[0].caption, QStringLiteral("WARNING"));
            QVERIFY2(warnings[0].text.startsWith(
                         QLatin1String("b.wav differs from a.mp3 in codec (pcm_s16le, mp3) "
                                       "and sample rate (22050 Hz, 44100 Hz).")),
                     qPrintable(warnings[0].text));
            // Nothing of the refused join is left.
            QVERIFY(!QFile::exists(file(QStringLiteral("copied.mp3"))));
            QVERIFY(QDir(m_dir.path())
                        .entryList({QStringLiteral(".copied*")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
            QVERIFY(h.leftInData().isEmpty());
        }
        JoinHarness h;
        JoinOutcome::Kind result{};
        QVERIFY(h.run(sources, {true, outputFormat("MP3")}, file(QStringLiteral("reencoded")), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        QVERIFY(qAbs(AudioFixtures::probe(file(QStringLiteral("reencoded.mp3"))).duration - 6.0) < 0.1);
    }

    void copyIntoAFormatThatCannotHoldIt()
    {
        JoinHarness h;
        const QStringList sources{file(QStringLiteral("a.mp3")), file(QStringLiteral("c.mp3"))};
        JoinOutcome::Kind result{};
        QVERIFY(h.run(sources, {false, outputFormat("WEBM")}, file(QStringLiteral("into")), &result));
        QCOMPARE(result, JoinOutcome::Kind::Refused);
        QVERIFY(h.prompts.ofKind(QStringLiteral("message"))
                    .constFirst()
                    .text.contains(QLatin1String("cannot hold mp3")));
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty()); // FFmpeg never ran
        QVERIFY(!QFile::exists(file(QStringLiteral("into.webm"))));
    }

    void unreadableSourceIsRefusedForACopy()
    {
        const QString broken = file(QStringLiteral("broken.mp3"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not audio at all");
        f.close();
        JoinHarness h;
        JoinOutcome::Kind result{};
        QVERIFY(h.run({file(QStringLiteral("a.mp3")), broken}, {false, outputFormat("MP3")},
                      file(QStringLiteral("x")), &result));
        QCOMPARE(result, JoinOutcome::Kind::Refused);
        QVERIFY(h.prompts.ofKind(QStringLiteral("message"))
                    .constFirst()
                    .text.startsWith(QLatin1String("broken.mp3 cannot be read")));
    }

    void progressRisesToTheEnd()
    {
        JoinHarness h;
        QList<int> seen;
        connect(&h.job, &JoinJob::progressChanged, this, [&seen](int percent) { seen.append(percent); });
        JoinOutcome::Kind result{};
        QVERIFY(h.run({file(QStringLiteral("long.flac")), file(QStringLiteral("long.flac"))},
                      {true, outputFormat("FLAC")}, file(QStringLiteral("progress")), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        seen.removeAll(-1); // the moving bar while the files are read
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        QCOMPARE(seen.last(), 100);
    }
};

QTEST_GUILESS_MAIN(TestCopyCheck)
#include "tst_copycheck.moc"
