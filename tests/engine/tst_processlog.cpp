/*
 * Runs hand-written logs through ProcessLog::parse and compares the report text and the list of
 * errors that come out. Table rows cover what is dropped, what ends a line and how bytes that are
 * not UTF-8 are read. A separate test repeats one error a thousand times and expects a fixed
 * number of lines plus a closing count.
 */
#include "ProcessLog.h"

#include <QTest>

// FFmpeg's log as a report shows it: its warnings and errors, never its banner or progress.
class TestProcessLog : public QObject
{
    Q_OBJECT

private slots:
    void reportHoldsOnlyWarningsAndErrors_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("report");
        // Holds the error and fatal lines without their context in front; a warning reaches the
        // report but not this list.
        QTest::addColumn<QStringList>("errors");

        const QByteArray banner =
            "[info] ffmpeg version 5.1.8 Copyright (c) 2000-2025 the FFmpeg developers\n"
            "[info]   configuration: --prefix=/usr --enable-gpl\n"
            "[info]   libavutil      57. 28.100 / 57. 28.100\n";
        QTest::newRow("banner and progress only")
            << banner + "[info] size=  512kB time=00:00:30.00 bitrate= 139.8kbits/s\r" << QString()
            << QStringList();
        QTest::newRow("context kept, level dropped")
            << banner + "[mp3float @ 0x55d1] [error] Header missing\n"
                        "[mp3 @ 0x55d2] [warning] Estimating duration from bitrate\n"
                        "[fatal] file:/out/x.mp3: Permission denied\n"
            << QStringLiteral("[mp3float @ 0x55d1] Header missing\n"
                              "[mp3 @ 0x55d2] Estimating duration from bitrate\n"
                              "file:/out/x.mp3: Permission denied")
            << QStringList{QStringLiteral("Header missing"),
                           QStringLiteral("file:/out/x.mp3: Permission denied")};
        // A carriage return must split lines as a newline does, or the error would count as the
        // tail of the info line and vanish with it.
        QTest::newRow("progress reports end lines too")
            << QByteArray("[info] size=1kB\r[error] Error writing trailer: No space left on device\r")
            << QStringLiteral("Error writing trailer: No space left on device")
            << QStringList{QStringLiteral("Error writing trailer: No space left on device")};
        // A file name from an older file system, as FFmpeg prints its bytes.
        QTest::newRow("not UTF-8")
            << QByteArray("[error] file:/m/caf\xE9.mp3: Invalid data\n[error] file:/m/caf\xC3\xA9.mp3: x\n")
            << QStringLiteral("file:/m/caf\u00e9.mp3: Invalid data\nfile:/m/caf\u00e9.mp3: x")
            << QStringList{QStringLiteral("file:/m/caf\u00e9.mp3: Invalid data"),
                           QStringLiteral("file:/m/caf\u00e9.mp3: x")};
    }

    void reportHoldsOnlyWarningsAndErrors()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, report);
        QFETCH(QStringList, errors);
        const ProcessLog parsed = ProcessLog::parse(log);
        QCOMPARE(parsed.problemText(), report);
        QCOMPARE(parsed.errors(), errors);
        // Only the banner row has an empty list, so it alone checks the false case.
        QCOMPARE(parsed.hasErrors(), !errors.isEmpty());
    }

    // A failing write repeats its error for every packet; the report stays readable and says what it left
    // out.
    void reportIsBounded()
    {
        // Every repeat ends in a newline, so this is 1000 lines; the last newline must not count
        // as one more.
        QByteArray log;
        for (int i = 0; i < 1000; ++i)
            log +=
                "[aost#0:0 @ 0x1] [error] Error submitting a packet to the muxer: No space left on device\n";
        const QStringList lines = ProcessLog::parse(log).problemText().split(QLatin1Char('\n'));
        // The extra line is the closing count, so the lines kept and the lines counted add up to
        // 1000.
        QCOMPARE(lines.size(), ProcessLog::kProblemLines + 1);
        QCOMPARE(lines.last(), QStringLiteral("(%1 more lines)").arg(1000 - ProcessLog::kProblemLines));
    }
};

QTEST_GUILESS_MAIN(TestProcessLog)
#include "tst_processlog.moc"
