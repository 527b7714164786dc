/*
 * Joins generated tones with FFmpeg and judges each result by probing the written file for its
 * codec and duration. initTestCase writes two WAV and two MP3 sources once; the tests share them
 * and only read them, so they depend on it having succeeded. Each test builds its own JoinHarness,
 * passes it sources, options and a save name without an extension, then probes the path with the
 * format's extension added. streamCopy copies the MP3 packets, while the other tests re-encode the
 * WAV files.
 */
#include "AudioFixtures.h"
#include "JoinHarness.h"
#include "OutputFormatByName.h"

// Real joins with the real FFmpeg, in folders whose names hold characters a shell would act on.
class TestFfmpegJoin final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Lies inside m_root, so the sources and all joined files go when the test object is
    // destroyed.
    QString m_folder;
    QStringList m_wavSources; // 1.0 s + 1.5 s
    QStringList m_mp3Sources; // 1.0 s + 2.0 s

private slots:
    void initTestCase()
    {
        m_folder = m_root.filePath(QStringLiteral("Joe's $HOME `date` 100% & co; \u00fcber \u65e5\u672c"));
        QVERIFY(QDir().mkpath(m_folder));
        m_wavSources = {m_folder + QLatin1String("/it's $(one) `two`.wav"),
                        m_folder + QLatin1String("/%PATH% & \"two\"; \u00e9t\u00e9.wav")};
        AudioFixtures::makeTone(m_wavSources[0], 1.0);
        AudioFixtures::makeTone(m_wavSources[1], 1.5);
        // Single quotes also delimit strings in FFmpeg's concat scripts, so the first name needs
        // escaping there even when no shell is involved.
        m_mp3Sources = {m_folder + QLatin1String("/a 'b'.mp3"), m_folder + QLatin1String("/c $d.mp3")};
        AudioFixtures::makeTone(m_mp3Sources[0], 1.0, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(m_mp3Sources[1], 2.0, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    }

    void streamCopy()
    {
        JoinHarness h;
        JoinOutcome::Kind result{};
        // The first option chooses between copying (false) and re-encoding (true). run() also
        // returns true for joins that were refused or failed, so the outcome has to be compared
        // separately.
        QVERIFY(h.run(m_mp3Sources, {false, outputFormat("MP3")},
                      m_folder + QLatin1String("/joined & copied"), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        const QString output = m_folder + QLatin1String("/joined & copied.mp3");
        const AudioFixtures::Probe p = AudioFixtures::probe(output);
        QCOMPARE(p.codec, QStringLiteral("mp3"));
        // 1.0 s + 2.0 s gives 3.0 s, and anything between 2.9 and 3.1 s passes. MP3 is stored in
        // whole frames, so copied files can run slightly past their nominal lengths.
        QVERIFY2(qAbs(p.duration - 3.0) < 0.1, qPrintable(QString::number(p.duration)));
        QVERIFY(h.leftInData().isEmpty());
        QCOMPARE(h.shell.beeps(), 1);
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty());
        const auto saves = h.prompts.ofKind(QStringLiteral("save"));
        QCOMPARE(saves.size(), 1);
        // Named after the sources' folder, whatever its name holds, and opened there.
        QCOMPARE(saves[0].request.toString(), QDir(m_folder).dirName() + QLatin1String(".mp3"));
        QCOMPARE(h.prompts.lastSaveFolder, m_folder);
    }

    void reencode_data()
    {
        // The format name selects the encoder settings and, in lower case, is the expected
        // extension; the codec is the name that the probe must report.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("codec");
        QTest::newRow("MP3") << QStringLiteral("MP3") << QStringLiteral("mp3");
        QTest::newRow("WAV") << QStringLiteral("WAV") << QStringLiteral("pcm_s16le");
        QTest::newRow("M4A") << QStringLiteral("M4A") << QStringLiteral("aac");
        QTest::newRow("WMA") << QStringLiteral("WMA") << QStringLiteral("wmav2");
        QTest::newRow("FLAC") << QStringLiteral("FLAC") << QStringLiteral("flac");
        QTest::newRow("WEBM") << QStringLiteral("WEBM") << QStringLiteral("opus");
        // AIFF stores its samples big-endian, hence s16be here and s16le for WAV.
        QTest::newRow("AIFF") << QStringLiteral("AIFF") << QStringLiteral("pcm_s16be");
        QTest::newRow("AAC") << QStringLiteral("AAC") << QStringLiteral("aac");
        QTest::newRow("OGG") << QStringLiteral("OGG") << QStringLiteral("vorbis");
        QTest::newRow("OPUS") << QStringLiteral("OPUS") << QStringLiteral("opus");
        QTest::newRow("AC3") << QStringLiteral("AC3") << QStringLiteral("ac3");
        QTest::newRow("EAC3") << QStringLiteral("EAC3") << QStringLiteral("eac3");
        QTest::newRow("MP2") << QStringLiteral("MP2") << QStringLiteral("mp2");
        QTest::newRow("WV") << QStringLiteral("WV") << QStringLiteral("wavpack");
    }

    void reencode()
    {
        QFETCH(QString, format);
        QFETCH(QString, codec);
        JoinHarness h;
        JoinOutcome::Kind result{};
        QVERIFY(h.run(m_wavSources, {true, outputFormat(format)},
                      m_folder + QLatin1String("/mix '") + format + QLatin1Char('\''), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        // For "MP3" the save name is mix 'MP3' and the expected file is mix 'MP3'.mp3. Having the
        // format in the name keeps the rows from overwriting each other's output in the shared
        // folder.
        const QString output =
            m_folder + QLatin1String("/mix '") + format + QLatin1String("'.") + format.toLower();
        const AudioFixtures::Probe p = AudioFixtures::probe(output);
        QCOMPARE(p.codec, codec);
        // Encoders add a little padding; the sum of 1.0 s and 1.5 s must be there.
        QVERIFY2(p.duration > 2.45 && p.duration < 2.65, qPrintable(QString::number(p.duration)));
        QVERIFY(h.leftInData().isEmpty());
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty());
    }

    void oneSourceStillGoesThroughTheList()
    {
        JoinHarness h;
        JoinOutcome::Kind result{};
        // mid(0, 1) is a list holding just the 1.0 s file, so the join has nothing to add to it
        // and the output must last as long as the source.
        QVERIFY(h.run(m_wavSources.mid(0, 1), {true, outputFormat("FLAC")},
                      m_folder + QLatin1String("/single"), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        QVERIFY(qAbs(AudioFixtures::probe(m_folder + QLatin1String("/single.flac")).duration - 1.0) < 0.05);
    }
};

QTEST_GUILESS_MAIN(TestFfmpegJoin)
#include "tst_ffmpegjoin.moc"
