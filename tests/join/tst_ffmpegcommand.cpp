#include "ConcatList.h"
#include "FfmpegCommand.h"
#include "FfmpegInvocation.h"
#include "ProcessRunner.h"
#include "SourceCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFfmpegCommand final : public QObject
{
    Q_OBJECT

private slots:
    void outputFileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("output");
        QTest::newRow("no extension")
            << QStringLiteral("/m/mix") << QStringLiteral("MP3") << QStringLiteral("/m/mix.mp3");
        QTest::newRow("upper-case extension kept")
            << QStringLiteral("/m/mix.MP3") << QStringLiteral("MP3") << QStringLiteral("/m/mix.MP3");
        QTest::newRow("other extension")
            << QStringLiteral("/m/mix.wav") << QStringLiteral("MP3") << QStringLiteral("/m/mix.wav.mp3");
        QTest::newRow("dot in folder only")
            << QStringLiteral("/m.mp3/mix") << QStringLiteral("MP3") << QStringLiteral("/m.mp3/mix.mp3");
        QTest::newRow("eac3") << QStringLiteral("/m/a.ac3") << QStringLiteral("EAC3")
                              << QStringLiteral("/m/a.ac3.eac3");
        QTest::newRow("trailing dot")
            << QStringLiteral("/m/mix.") << QStringLiteral("WV") << QStringLiteral("/m/mix..wv");
    }

    void outputFileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, format);
        QFETCH(QString, output);
        QCOMPARE(FfmpegCommand::outputFileName(chosen, format), output);
    }

    void streamCopyIgnoresTheFormat()
    {
        const QStringList expected{QStringLiteral("-f"),          QStringLiteral("concat"),
                                   QStringLiteral("-safe"),       QStringLiteral("0"),
                                   QStringLiteral("-y"),          QStringLiteral("-i"),
                                   QStringLiteral("/d/temp.txt"), QStringLiteral("-map"),
                                   QStringLiteral("0:a"),         QStringLiteral("-c"),
                                   QStringLiteral("copy"),        QStringLiteral("-map_metadata"),
                                   QStringLiteral("-1"),          QStringLiteral("-map_chapters"),
                                   QStringLiteral("-1"),          QStringLiteral("/o/it's a \"mix\".flac")};
        for (const char* format : {"MP3", "FLAC", "WV", "bogus"}) {
            QCOMPARE(FfmpegCommand::arguments(QStringLiteral("/d/temp.txt"),
                                              QStringLiteral("/o/it's a \"mix\".flac"),
                                              {false, QLatin1String(format)}),
                     expected);
        }
    }

    void concatListFormat()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("temp.txt"));
        const QStringList paths{QStringLiteral("/music/it's Joe's.mp3"),
                                QStringLiteral("/m\u00fcsik/\u65e5\u672c.wav"),
                                QStringLiteral("/a/$HOME `x` 100% & ;.mp3")};
        QString error;
        QVERIFY(ConcatList::write(list, paths, &error));
        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes, QStringLiteral("file '/music/it'\\''s Joe'\\''s.mp3'\r\n"
                                       "file '/m\u00fcsik/\u65e5\u672c.wav'\r\n"
                                       "file '/a/$HOME `x` 100% & ;.mp3'\r\n")
                            .toUtf8());
        QCOMPARE(ConcatList::read(bytes), paths);
    }

    void relativeSourcesAreWrittenAbsolute()
    {
        const QByteArray bytes = ConcatList::contents({QStringLiteral("sub/a.mp3")});
        QCOMPARE(bytes, QStringLiteral("file '%1/sub/a.mp3'\r\n").arg(QDir::currentPath()).toUtf8());
    }

    void unwritableListFileSaysWhy()
    {
        QString error;
        QVERIFY(!ConcatList::write(QStringLiteral("/nonexistent-folder/temp.txt"), {QStringLiteral("/a.mp3")},
                                   &error));
        QVERIFY(!error.isEmpty());
    }

    void sameFile()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.mp3"));
        QFile f(song);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::link(song, dir.filePath(QStringLiteral("link.mp3"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));

        QVERIFY(SourceCheck::isSameFile(song, song));
        QVERIFY(SourceCheck::isSameFile(song, dir.filePath(QStringLiteral("link.mp3"))));
        QVERIFY(SourceCheck::isSameFile(dir.filePath(QStringLiteral("link.mp3")), song));
        QVERIFY(SourceCheck::isSameFile(song, dir.path() + QLatin1String("/./song.mp3")));
        QVERIFY(SourceCheck::isSameFile(song, dir.path() + QLatin1String("/sub/../song.mp3")));
        QVERIFY(!SourceCheck::isSameFile(song, dir.filePath(QStringLiteral("SONG.mp3"))));
        QVERIFY(!SourceCheck::isSameFile(song, dir.filePath(QStringLiteral("other.mp3"))));
        // A missing output is the same only when spelled exactly alike.
        QVERIFY(SourceCheck::isSameFile(dir.filePath(QStringLiteral("x.mp3")),
                                        dir.filePath(QStringLiteral("x.mp3"))));
        QVERIFY(!SourceCheck::isSameFile(dir.filePath(QStringLiteral("x.mp3")),
                                         dir.filePath(QStringLiteral("y.mp3"))));
    }

    void messageListsTenThenCounts()
    {
        QStringList paths;
        for (int i = 1; i <= 12; ++i)
            paths.append(QStringLiteral("/f%1.mp3").arg(i));
        const QStringList lines = SourceCheck::listForMessage(paths).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines[9], QStringLiteral("/f10.mp3"));
        QCOMPARE(lines[10], QStringLiteral("and 2 more"));
        QCOMPARE(SourceCheck::listForMessage(paths.mid(0, 10)).split(QLatin1Char('\n')).size(), 10);
        QCOMPARE(SourceCheck::withLineBreaks(
                     {QStringLiteral("/a\nb.mp3"), QStringLiteral("/c.mp3"), QStringLiteral("/d\r.mp3")}),
                 (QStringList{QStringLiteral("/a\nb.mp3"), QStringLiteral("/d\r.mp3")}));
    }

    void judgement_data()
    {
        QTest::addColumn<bool>("normalExit");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("ok");
        QTest::newRow("clean") << true << 0 << qint64(100) << QByteArray("size= 8kB") << true;
        QTest::newRow("empty output") << true << 0 << qint64(0) << QByteArray() << false;
        QTest::newRow("no output") << true << 0 << qint64(-1) << QByteArray() << false;
        QTest::newRow("exit status") << true << 1 << qint64(100) << QByteArray() << false;
        QTest::newRow("crashed") << false << 0 << qint64(100) << QByteArray() << false;
        QTest::newRow("source not opened")
            << true << 0 << qint64(100)
            << QByteArray(
                   "[concat @ 0x5] Impossible to open '/m/b.mp3'\nlist.txt: No such file or directory\n")
            << false;
    }

    void judgement()
    {
        QFETCH(bool, normalExit);
        QFETCH(int, exitCode);
        QFETCH(qint64, size);
        QFETCH(QByteArray, output);
        QFETCH(bool, ok);
        QCOMPARE(FfmpegInvocation::judge(normalExit, exitCode, size, output), ok);
    }

    void redecodeUtf8()
    {
        QCOMPARE(decodeOutput(QByteArray("caf\xC3\xA9.mp3")), QStringLiteral("caf\u00e9.mp3"));
        QCOMPARE(decodeOutput(QByteArray("caf\xE9.mp3")), QStringLiteral("caf\u00e9.mp3")); // as captured
    }
};

QTEST_GUILESS_MAIN(TestFfmpegCommand)
#include "tst_ffmpegcommand.moc"
