#include "OutputFormats.h"

#include <QTest>

// The table of formats and containers, held to what the rest of the program expects of it.
class TestOutputFormats final : public QObject
{
    Q_OBJECT

private slots:
    void everyFormatIsFoundByItsNameAndEachOfItsExtensions()
    {
        QCOMPARE(OutputFormats::all().size(), std::size_t(14));
        for (const OutputFormat& format : OutputFormats::all()) {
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
            if (!format.lossless) {
                QVERIFY(format.holds(SampleKind::F32));
                QVERIFY(!format.holds(SampleKind::S16));
            }
        }
    }

    void namesNoFormatForWhatNoFormatIs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("MP4");
        QTest::newRow("with a dot") << QStringLiteral(".mp3");
        QTest::newRow("padded") << QStringLiteral(" MP3");
    }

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
        QCOMPARE(OutputFormats::find(QStringLiteral("MP3")), &OutputFormats::fallback());
    }

    void m4bIsAnM4aName()
    {
        QCOMPARE(OutputFormats::withExtension(QStringLiteral("m4b")),
                 OutputFormats::find(QStringLiteral("M4A")));
    }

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
