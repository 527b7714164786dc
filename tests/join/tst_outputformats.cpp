/*
 * Holds the table behind OutputFormats to fixed expectations: lookups by name and extension,
 * containers, bit rates and sample rates. The checks that walk all() take in a new format by
 * themselves, whereas the rows that name a format pin down single values. Lookups are compared by
 * address, so they must return pointers to the table's own entries. The bit rate test is the one
 * that starts a process: it encodes a short tone with the ffmpeg found on the search path.
 */
#include "FfmpegCommand.h"
#include "OutputFormats.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The table of formats and containers, held to what the rest of the program expects of it.
class TestOutputFormats final : public QObject
{
    Q_OBJECT

private slots:
    void everyFormatIsFoundByItsNameAndEachOfItsExtensions()
    {
        // Adding or removing a format fails here until the number is changed.
        QCOMPARE(OutputFormats::all().size(), std::size_t(15));
        for (const OutputFormat& format : OutputFormats::all()) {
            // Comparing addresses also catches duplicates: if two entries shared a name or an
            // extension, the lookup could return one of them and the other would fail its turn.
            QCOMPARE(OutputFormats::find(format.displayName()), &format);
            QCOMPARE(OutputFormats::findIgnoringCase(format.displayName().toLower()), &format);
            for (const QString& extension : format.extensions()) {
                QCOMPARE(OutputFormats::withExtension(extension), &format);
                QCOMPARE(OutputFormats::withExtension(extension.toUpper()), &format);
            }
            // Its own muxer's container is known, so what its file holds is never guessed.
            QVERIFY2(OutputFormats::container(QLatin1String(format.muxer)), format.muxer);
            QCOMPARE(QLatin1String(format.container().muxer), QLatin1String(format.muxer));
            // Each format holds at least one resolution, and a lossy one takes floats only.
            QVERIFY(format.holds(SampleKind::F32) || format.holds(SampleKind::S16));
            // The check before this one accepts either kind of sample; for a lossy format this
            // narrows it to F32 without S16.
            if (!format.lossless) {
                QVERIFY(format.holds(SampleKind::F32));
                QVERIFY(!format.holds(SampleKind::S16));
            }
        }
    }

    // The lookups neither trim nor strip: "mp3" is an extension but ".mp3" is not, so a caller has
    // to remove the dot first.
    void namesNoFormatForWhatNoFormatIs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("MP4");
        QTest::newRow("with a dot") << QStringLiteral(".mp3");
        QTest::newRow("padded") << QStringLiteral(" MP3");
    }

    // Unknown text gives null from all three lookups, not the fallback format, so callers must
    // check before they dereference.
    void namesNoFormatForWhatNoFormatIs()
    {
        QFETCH(QString, text);
        QVERIFY(!OutputFormats::find(text));
        QVERIFY(!OutputFormats::findIgnoringCase(text));
        QVERIFY(!OutputFormats::withExtension(text));
    }

    void findByNameIsExact()
    {
        QVERIFY(!OutputFormats::find(QStringLiteral("mp3")));
        // Pins the fallback to the MP3 entry itself.
        QCOMPARE(OutputFormats::find(QStringLiteral("MP3")), &OutputFormats::fallback());
    }

    // An audiobook is a format of its own, named by its extension; M4A keeps only its own.
    void m4bIsAFormatOfItsOwn()
    {
        const OutputFormat* m4b = OutputFormats::find(QStringLiteral("M4B"));
        QVERIFY(m4b);
        QCOMPARE(OutputFormats::withExtension(QStringLiteral("m4b")), m4b);
        QCOMPARE(OutputFormats::withExtension(QStringLiteral("m4a")),
                 OutputFormats::find(QStringLiteral("M4A")));
        QCOMPARE(QLatin1String(m4b->muxer), QLatin1String("ipod"));
        QCOMPARE(m4b->extensions(), QStringList{QStringLiteral("m4b")});
        QCOMPARE(m4b->container().chapters, ChapterStyle::Native);
        QVERIFY(m4b->container().coverCodecs);
        // A name that already ends in the format's extension stays as it is. For M4A, "m4b" is a
        // foreign extension, and it is kept with the new one added after it: book.m4b.m4a.
        QCOMPARE(FfmpegCommand::outputFileName(QStringLiteral("/b/book.m4b"), *m4b),
                 QStringLiteral("/b/book.m4b"));
        QCOMPARE(FfmpegCommand::outputFileName(QStringLiteral("/b/book.m4b"),
                                               *OutputFormats::find(QStringLiteral("M4A"))),
                 QStringLiteral("/b/book.m4b.m4a"));
    }

    // Every bit rate a lossy format offers is one its encoder takes, at its lowest and highest, in mono and
    // in stereo; a lossless format offers none, and a value a format does not offer keeps its own quality.
    void bitratesAreTakenByTheEncoder_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("channels");
        for (const OutputFormat& format : OutputFormats::all()) {
            // Lossless formats are checked here and add no rows, so the test itself meets lossy
            // ones alone.
            if (format.lossless) {
                QVERIFY(format.bitrates().isEmpty());
                continue;
            }
            const QList<int> offered = format.bitrates();
            QVERIFY(!offered.isEmpty());
            // first() and last() stand for the lowest and highest rate, which relies on bitrates()
            // being in ascending order.
            QVERIFY(offered.first() >= 32 && offered.last() <= 320);
            // Two rates by two channel counts make four rows for each lossy format.
            for (const int kbps : {offered.first(), offered.last()}) {
                for (const int channels : {1, 2})
                    QTest::addRow("%s %d kbps, %d channel(s)", format.name, kbps, channels)
                        << format.displayName() << kbps << channels;
            }
        }
    }

    void bitratesAreTakenByTheEncoder()
    {
        QFETCH(QString, format);
        QFETCH(int, kbps);
        QFETCH(int, channels);
        // Dereferenced unchecked because the rows take their names from the table.
        const OutputFormat& chosen = *OutputFormats::find(format);
        const QStringList args = chosen.codecArguments(SampleKind::F32, kbps);
        // The bit rate must come last in the arguments: 128, for example, would end them with
        // "-b:a" and "128k".
        QCOMPARE(args.mid(args.size() - 2),
                 (QStringList{QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbps)}));
        // 33 is a rate no format offers, so it must give the same arguments as no rate at all.
        QCOMPARE(chosen.codecArguments(SampleKind::F32, 33), chosen.codecArguments(SampleKind::F32));
        QTemporaryDir dir;
        QProcess ffmpeg;
        // FFmpeg writes its errors to standard error; merging the channels lets readAll() show
        // them when the check below fails.
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        // The tone is made at a rate the encoder accepts, so that a failure points to the bit
        // rate. Opus, for instance, gets 48000 here instead of 44100.
        const int rate = chosen.supportedRate(44100);
        // The order matters to FFmpeg: options before "-i" describe the generated input, those
        // after it the output. Naming the muxer keeps the file's extension from choosing one.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=0.3:sample_rate=%1").arg(rate),
                                 QStringLiteral("-ac"), QString::number(channels)} +
                         args +
                         QStringList{QStringLiteral("-f"), QLatin1String(chosen.muxer),
                                     dir.filePath(QStringLiteral("out.") + chosen.suffix())});
        // Also false when ffmpeg could not be started, so a missing program fails the test.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
    }

    // A rate between two supported ones goes down even if the upper is nearer: 47000 becomes
    // 44100, not 48000. A rate below them all goes up to the lowest, as 4000 to 8000 for MP3 and
    // 22050 to 32000 for AC3.
    void supportedRateIsTheNearestBelow_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("highest");
        QTest::addColumn<int>("rate");
        QTest::newRow("mp3 keeps 44.1 kHz") << QStringLiteral("MP3") << 44100 << 44100;
        QTest::newRow("mp3 lowers 96 kHz") << QStringLiteral("MP3") << 96000 << 48000;
        QTest::newRow("mp3 lowers 47 kHz") << QStringLiteral("MP3") << 47000 << 44100;
        QTest::newRow("mp3 raises what is below all") << QStringLiteral("MP3") << 4000 << 8000;
        QTest::newRow("opus is always 48 kHz") << QStringLiteral("OPUS") << 8000 << 48000;
        QTest::newRow("wav takes any rate") << QStringLiteral("WAV") << 12345 << 12345;
        QTest::newRow("wma stops at 48 kHz") << QStringLiteral("WMA") << 96000 << 48000;
        QTest::newRow("ac3 lowers 22.05 kHz to its lowest") << QStringLiteral("AC3") << 22050 << 32000;
    }

    void supportedRateIsTheNearestBelow()
    {
        QFETCH(QString, format);
        QFETCH(int, highest);
        QFETCH(int, rate);
        QCOMPARE(OutputFormats::find(format)->supportedRate(highest), rate);
    }
};

QTEST_GUILESS_MAIN(TestOutputFormats)
#include "tst_outputformats.moc"
