#include "AudioFixtures.h"
#include "CopyCheck.h"
#include "JoinHarness.h"
#include "JoinProgress.h"
#include "OutputFormatByName.h"
#include "TestFiles.h"

#include <QDataStream>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// A join the check before the save dialog stopped.
constexpr int kStoppedByTheCheck = -1;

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

// An MP3 source changed by `change`.
template<class Change> AudioFacts mp3(Change change)
{
    AudioFacts f = facts("mp3", 44100, 2);
    change(f);
    return f;
}

// A PCM WAV file of 16-bit silence whose header says `rate` and `channels`; `listBytes` > 0 puts a tag
// chunk before the samples that declares that size and holds next to nothing.
QByteArray wavFile(quint32 rate, quint16 channels, quint32 dataBytes, quint32 listBytes = 0)
{
    QByteArray body("WAVE");
    QDataStream out(&body, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("fmt ", 4);
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    if (listBytes > 0) {
        out.writeRawData("LISTINFOINAM", 12);
        out << listBytes;
        out.writeRawData("x", 1);
    }
    out.writeRawData("data", 4);
    out << dataBytes;
    body += QByteArray(qsizetype(dataBytes), '\0');
    QByteArray file("RIFF");
    QDataStream head(&file, QIODevice::Append);
    head.setByteOrder(QDataStream::LittleEndian);
    head << quint32(body.size());
    return file + body;
}

// Runs FFmpeg to make a fixture; fails the process when it cannot.
void makeWithFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        qFatal("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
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
        // Each file's first packets decode against its own start: copied, every join clicks.
        const QString clicks = QStringLiteral(
            " files cannot be joined without re-encoding: each file's first sound depends on its own start, so "
            "every join would click. Tick \"Re-encode (SLOW)\" to join these files.");
        QTest::newRow("Vorbis alike") << QList<AudioFacts>{facts("vorbis", 44100, 2, 0, -1, "books q5"),
                                                           facts("vorbis", 44100, 2, 0, -1, "books q5")}
                                      << "/o/x.ogg" << QStringLiteral("Vorbis") + clicks;
        QTest::newRow("Opus alike") << QList<AudioFacts>{facts("opus", 48000, 2, 0, -1, "\x02\x00"),
                                                         facts("opus", 48000, 2, 0, -1, "\x02\x00")}
                                    << "/o/x.webm" << QStringLiteral("Opus") + clicks;
        // What a copy would carry along unseen.
        QTest::newRow("video") << QList<AudioFacts>{facts("mp3", 44100, 2),
                                                    mp3([](AudioFacts& f) { f.hasVideo = true; })}
                               << "/o/x.mp3"
                               << QStringLiteral(
                                      "b.wav holds video as well as audio, which a join without "
                                      "re-encoding would mix up. Tick \"Re-encode (SLOW)\" to join "
                                      "only its audio.");
        QTest::newRow("audio in another stream")
            << QList<AudioFacts>{mp3([](AudioFacts& f) { f.audioStream = 0; }),
                                 mp3([](AudioFacts& f) { f.audioStream = 1; })}
            << "/o/x.mp3"
            << QStringLiteral(
                   "b.wav keeps its audio in another place than a.mp3 (stream 1, not 0), which a join "
                   "without re-encoding would mix up. Tick \"Re-encode (SLOW)\" to join these files.");
        QTest::newRow("damaged") << QList<AudioFacts>{facts("mp3", 44100, 2), mp3([](AudioFacts& f) {
                                                          f.copyTiming.damagedPackets = 4;
                                                          f.copyTiming.firstDamageSeconds = 67.46;
                                                      })}
                                 << "/o/x.mp3"
                                 << QStringLiteral(
                                        "b.wav is damaged near 1:07.5 (4 of its frames cannot be "
                                        "decoded). Joined without re-encoding, the damage would be "
                                        "carried into the joined file. Tick \"Re-encode (SLOW)\" to "
                                        "join it with the damaged frames skipped.");
        QTest::newRow("no audio") << QList<AudioFacts>{facts("mp3", 44100, 2),
                                                       mp3([](AudioFacts& f) { f.hasAudio = false; })}
                                  << "/o/x.mp3"
                                  << QStringLiteral("b.wav holds no audio. Remove it from the list.");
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
                                   << QStringLiteral("FLAC cannot hold MP3 audio without re-encoding. Tick "
                                                     "\"Re-encode (SLOW)\" to join these files.");
    }

    void refusalTexts()
    {
        QFETCH(QList<AudioFacts>, sources);
        QFETCH(QString, output);
        QFETCH(QString, refusal);
        // The format by the name the user chose, as the output's extension names it here.
        const OutputFormat* format = OutputFormats::withExtension(QFileInfo(output).suffix());
        const QString formatName = format ? format->displayName() : QFileInfo(output).suffix().toUpper();
        QCOMPARE(CopyCheck::refusal({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.wav")}, sources,
                                    formatName, MediaProbe::muxerFor(output)),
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
            QVERIFY(!h.run(sources, {false, outputFormat("MP3")}, file(QStringLiteral("copied"))));
            QVERIFY2(h.problems().contains(QLatin1String("b.wav differs from a.mp3 in codec (pcm_s16le, mp3) "
                                                         "and sample rate (22050 Hz, 44100 Hz).")),
                     qPrintable(h.problems()));
            QCOMPARE(h.prompts.ofKind(QStringLiteral("choice")).constFirst().caption,
                     QStringLiteral("WARNING"));
            // Nothing of the refused join is asked for, run or left.
            QVERIFY(h.prompts.ofKind(QStringLiteral("save")).isEmpty());
            QCOMPARE(h.stubCalls(), 0);
            QVERIFY(!QFile::exists(file(QStringLiteral("copied.mp3"))));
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
        QVERIFY(!h.run(sources, {false, outputFormat("WEBM")}, file(QStringLiteral("into"))));
        // The format by the name the user chose, never FFmpeg's description of its muxer.
        QVERIFY2(h.problems().contains(QLatin1String("WEBM cannot hold MP3 audio without re-encoding.")),
                 qPrintable(h.problems()));
        QVERIFY(!QFile::exists(file(QStringLiteral("into.webm"))));
    }

    // What the window says of sources it cannot join as asked, or joins with a word: a refusal in a box, a
    // joined file's warnings in a box after it, what a copy cost on the status line.
    void sourcesAreToldOf_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("told"); // the box's text, or the status line when no box is expected

        const auto joined = int(JoinOutcome::Kind::Joined);
        const auto refused = kStoppedByTheCheck;
        QTest::newRow("missing") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("gone.mp3")} << false
                                 << refused << QStringLiteral("gone.mp3 is missing:");
        QTest::newRow("empty") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("empty.mp3")} << true
                               << refused << QStringLiteral("empty.mp3 is empty.");
        QTest::newRow("damaged, copied")
            << QStringList{QStringLiteral("long.mp3"), QStringLiteral("garbage-mid.mp3")} << false << refused
            << QStringLiteral("garbage-mid.mp3 is damaged near 0:1");
        QTest::newRow("damaged, re-encoded")
            << QStringList{QStringLiteral("long.mp3"), QStringLiteral("garbage-mid.mp3")} << true << joined
            << QStringLiteral("garbage-mid.mp3: ");
        QTest::newRow("cut short, re-encoded")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("cut.mp3")} << true << joined
            << QStringLiteral("cut.mp3 ends at 0:1");
        QTest::newRow("video, copied")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("video.mp3")} << false << refused
            << QStringLiteral("video.mp3 holds video as well as audio");
        QTest::newRow("two audio streams")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("two.mka")} << true << joined
            << QStringLiteral("two.mka: only its first audio stream is joined");
        // Headers that ask too much: refused before anything is decoded or written.
        QTest::newRow("2 MHz") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("2mhz.wav")} << true
                               << refused
                               << QStringLiteral("2mhz.wav says it holds 2,000,000 samples a second");
        QTest::newRow("a thousand channels")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("channels.wav")} << true << refused
            << QStringLiteral("channels.wav says it holds 1000 channels");
        QTest::newRow("a tag chunk of 2 GB")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("huge tags.wav")} << true << refused
            << QStringLiteral("huge tags.wav cannot be read");
        QTest::newRow("copy adds silence")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")} << false << joined
            << QStringLiteral("Completed: told.mp3 (0:05). Stream copy adds about ");
    }

    void sourcesAreToldOf()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, reencode);
        QFETCH(int, kind);
        QFETCH(QString, told);
        if (!QFileInfo::exists(file(QStringLiteral("garbage-mid.mp3")))) {
            AudioFixtures::makeTone(file(QStringLiteral("long.mp3")), 20.0,
                                    {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100);
            QByteArray bytes = TestFiles::readAll(file(QStringLiteral("long.mp3")));
            QRandomGenerator random(1);
            QByteArray garbage(20000, Qt::Uninitialized);
            for (char& c : garbage)
                c = char(random.bounded(256));
            TestFiles::writeAll(file(QStringLiteral("garbage-mid.mp3")),
                                bytes.left(bytes.size() / 2) + garbage + bytes.mid(bytes.size() / 2));
            TestFiles::writeAll(file(QStringLiteral("cut.mp3")), bytes.left(bytes.size() * 6 / 10 + 100));
            TestFiles::writeAll(file(QStringLiteral("empty.mp3")), {});
            TestFiles::writeAll(file(QStringLiteral("2mhz.wav")), wavFile(2000000, 2, 22000));
            TestFiles::writeAll(file(QStringLiteral("channels.wav")), wavFile(44100, 1000, 4000));
            TestFiles::writeAll(file(QStringLiteral("huge tags.wav")), wavFile(44100, 2, 16, 0x7ff00000));
            makeWithFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc=d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                            QStringLiteral("-i"), QStringLiteral("sine=d=2"), QStringLiteral("-c:v"),
                            QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                            QStringLiteral("-f"), QStringLiteral("matroska"),
                            file(QStringLiteral("video.mp3"))});
            makeWithFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                            QStringLiteral("-i"), QStringLiteral("sine=f=880:d=3"), QStringLiteral("-map"),
                            QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                            file(QStringLiteral("two.mka"))});
        }
        QStringList sources;
        for (const QString& name : std::as_const(names))
            sources.append(file(name));
        JoinHarness h;
        QString status;
        connect(&h.job, &JoinJob::statusText, this, [&status](const QString& text) { status = text; });
        JoinOutcome::Kind result{};
        const bool ran =
            h.run(sources, {reencode, outputFormat("MP3")}, file(QStringLiteral("told")), &result);
        QCOMPARE(ran ? int(result) : kStoppedByTheCheck, kind);
        // Stopped by the check, the save dialog never opened.
        QCOMPARE(h.prompts.ofKind(QStringLiteral("save")).isEmpty(), !ran);
        const auto boxes = h.prompts.ofKind(QStringLiteral("message"));
        const QString shown = !ran ? h.problems() : boxes.isEmpty() ? status : boxes.constFirst().text;
        QVERIFY2(shown.contains(told), qPrintable(shown));
        // Never FFmpeg's words about itself.
        QVERIFY(!shown.contains(QLatin1String("configuration:")));
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty());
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
