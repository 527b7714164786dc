#include "AudioFixtures.h"
#include "MediaProbe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Reading files in-process, on files FFmpeg makes for the test.
class TestMediaProbe final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        AudioFixtures::makeTone(file(QStringLiteral("tone.mp3")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.wav")), 1.5, {}, 22050, 1);
        AudioFixtures::makeTone(file(QStringLiteral("tone24.wav")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 48000, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.flac")), 3.0, {}, 48000, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.m4a")), 2.5,
                                {QStringLiteral("-c:a"), QStringLiteral("aac")}, 44100, 1);
        AudioFixtures::makeTone(file(QStringLiteral("a:b 'c'.ogg")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    }

    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("sampleFormat");
        QTest::newRow("MP3") << "tone.mp3" << 2.0 << "mp3" << 44100 << 2 << "fltp";
        QTest::newRow("WAV") << "tone.wav" << 1.5 << "pcm_s16le" << 22050 << 1 << "s16";
        QTest::newRow("WAV 24-bit") << "tone24.wav" << 1.0 << "pcm_s24le" << 48000 << 2 << "s32";
        QTest::newRow("FLAC") << "tone.flac" << 3.0 << "flac" << 48000 << 2 << "s16";
        QTest::newRow("M4A") << "tone.m4a" << 2.5 << "aac" << 44100 << 1 << "fltp";
        QTest::newRow("name with a colon") << "a:b 'c'.ogg" << 1.0 << "vorbis" << 44100 << 1 << "fltp";
    }

    void formats()
    {
        QFETCH(QString, name);
        QFETCH(double, duration);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, sampleFormat);
        const AudioFacts facts = MediaProbe::probe(file(name));
        QVERIFY2(facts.readable, qPrintable(facts.error));
        QVERIFY(facts.hasAudio);
        QVERIFY2(qAbs(facts.durationSeconds - duration) < 0.1,
                 qPrintable(QString::number(facts.durationSeconds)));
        QCOMPARE(facts.codec, codec);
        QCOMPARE(facts.sampleRate, rate);
        QCOMPARE(facts.channels, channels);
        QCOMPARE(facts.sampleFormat, sampleFormat);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("text") << "notes.mp3" << QByteArray("these are not sounds\n");
        QTest::newRow("empty") << "empty.wav" << QByteArray();
        QTest::newRow("missing") << "missing.flac" << QByteArray("-");
    }

    void unreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        if (contents != "-") {
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        const AudioFacts facts = MediaProbe::probe(file(name));
        QVERIFY(!facts.readable);
        QVERIFY(!facts.error.isEmpty());
        QVERIFY(!facts.hasAudio);
    }

    void fileWithoutAudio()
    {
        const QString video = file(QStringLiteral("picture only.mkv"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=duration=1:size=64x48"), video});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const AudioFacts facts = MediaProbe::probe(video);
        QVERIFY(facts.readable);
        QVERIFY(!facts.hasAudio);
        QVERIFY(facts.codec.isEmpty());
    }

    void containers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("holds");
        QTest::newRow("mp3 into .mp3") << "/o/x.mp3"
                                       << "mp3" << true;
        QTest::newRow("mp3 into .flac") << "/o/x.flac"
                                        << "mp3" << false;
        QTest::newRow("flac into .flac") << "/o/x.flac"
                                         << "flac" << true;
        QTest::newRow("mp3 into .wav") << "/o/x.wav"
                                       << "mp3" << true;
        QTest::newRow("pcm into .wav") << "/o/x.wav"
                                       << "pcm_s16le" << true;
        QTest::newRow("aac into .m4a") << "/o/x.m4a"
                                       << "aac" << true;
        QTest::newRow("vorbis into .m4a") << "/o/x.m4a"
                                          << "vorbis" << false;
        QTest::newRow("mp3 into .mka") << "/o/x.mka"
                                       << "mp3" << true;
        QTest::newRow("pcm into .ogg") << "/o/x.ogg"
                                       << "pcm_s16le" << false;
    }

    void containers()
    {
        QFETCH(QString, output);
        QFETCH(QString, codec);
        QFETCH(bool, holds);
        const std::optional<bool> answer = MediaProbe::containerCanHold(MediaProbe::muxerFor(output), codec, 44100, 2);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, holds);
    }
};

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
