#include "ConcatList.h"
#include "OutputFormatByName.h"
#include "FfmpegCommand.h"
#include "FileSystem.h"
#include "ProcessRunner.h"
#include "SourceCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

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
        QCOMPARE(FfmpegCommand::outputFileName(chosen, outputFormat(format)), output);
    }

    void copyArgumentsKeepEveryNameAFileName()
    {
        // Whatever the format, a copy maps the audio and names the muxer: the output is a temporary file
        // whose name tells FFmpeg nothing. A format that holds no tags gets none of the sources'.
        const QString output = QStringLiteral("/o/-it's a \"mix\".flac");
        const OutputMetadata none(QStringLiteral("ac3"), {}, {});
        const QStringList args = FfmpegCommand::copyArguments(QStringLiteral("/d/list.txt"), output,
                                                              QStringLiteral("ogg"), none, {});
        QCOMPARE(args.mid(args.indexOf(QStringLiteral("-map_metadata")), 2),
                 (QStringList{QStringLiteral("-map_metadata"), QStringLiteral("-1")}));
        QCOMPARE(args.mid(args.indexOf(QStringLiteral("-map")), 2),
                 (QStringList{QStringLiteral("-map"), QStringLiteral("0:a")}));
        QCOMPARE(args.mid(args.indexOf(QStringLiteral("-i")), 2),
                 (QStringList{QStringLiteral("-i"), QStringLiteral("file:/d/list.txt")}));
        QCOMPARE(args.last(), QLatin1String("file:") + output);
        QCOMPARE(args.mid(args.size() - 3, 2), (QStringList{QStringLiteral("-f"), QStringLiteral("ogg")}));
        QVERIFY(args.contains(QStringLiteral("copy")));
    }

    void concatListFormat()
    {
        const QStringList paths{QStringLiteral("/music/it's Joe's.mp3"),
                                QStringLiteral("/m\u00fcsik/\u65e5\u672c.wav"),
                                QStringLiteral("/a/$HOME `x` 100% & ;.mp3")};
        const QByteArray bytes = ConcatList::contents(paths);
        QCOMPARE(bytes, QStringLiteral("file '/music/it'\\''s Joe'\\''s.mp3'\r\n"
                                       "file '/m\u00fcsik/\u65e5\u672c.wav'\r\n"
                                       "file '/a/$HOME `x` 100% & ;.mp3'\r\n")
                            .toUtf8());
        const ConcatList::Script script = ConcatList::parse(bytes);
        QCOMPARE(script.files, paths);
        QVERIFY(script.onlyFiles());
        QVERIFY(script.error.isEmpty());
    }

    void relativeSourcesAreWrittenAbsolute()
    {
        const QByteArray bytes = ConcatList::contents({QStringLiteral("sub/a.mp3")});
        QCOMPARE(bytes, QStringLiteral("file '%1/sub/a.mp3'\r\n").arg(QDir::currentPath()).toUtf8());
    }

    // Lists people write are read as FFmpeg reads them.
    void listsPeopleWrite_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("directives");
        QTest::addColumn<bool>("changesTiming");
        QTest::addColumn<int>("errorLine");
        QTest::newRow("header, comments and blank lines")
            << QByteArray("ffconcat version 1.0\n# my book\n\n  file a.mp3\n\tfile 'b c.ogg' # no\n")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b c.ogg")} << QStringList() << false << 0;
        QTest::newRow("escapes outside quotes")
            << QByteArray("file a\\ b\\'s.mp3\r\nfile '/x/y'\\''z.wav'\r\n")
            << QStringList{QStringLiteral("a b's.mp3"), QStringLiteral("/x/y'z.wav")} << QStringList()
            << false << 0;
        QTest::newRow("cuts") << QByteArray("file a.mp3\ninpoint 2\noutpoint 5.5\nfile b.mp3\nduration 3\n")
                              << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}
                              << QStringList{QStringLiteral("inpoint"), QStringLiteral("outpoint"),
                                             QStringLiteral("duration")}
                              << true << 0;
        QTest::newRow("options and metadata")
            << QByteArray("file a.mp3\noption ignore_length 1\nfile_packet_metadata key=value\n")
            << QStringList{QStringLiteral("a.mp3")}
            << QStringList{QStringLiteral("option"), QStringLiteral("file_packet_metadata")} << false << 0;
        QTest::newRow("unknown directive")
            << QByteArray("file a.mp3\nfiel b.mp3\n") << QStringList{QStringLiteral("a.mp3")} << QStringList()
            << false << 2;
        QTest::newRow("file without a name")
            << QByteArray("file\n") << QStringList() << QStringList() << false << 1;
        QTest::newRow("other version") << QByteArray("ffconcat version 2.0\nfile a.mp3\n") << QStringList()
                                       << QStringList() << false << 1;
    }

    void listsPeopleWrite()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, files);
        QFETCH(QStringList, directives);
        QFETCH(bool, changesTiming);
        QFETCH(int, errorLine);
        const ConcatList::Script script = ConcatList::parse(list);
        QCOMPARE(script.errorLine, errorLine);
        QCOMPARE(script.error.isEmpty(), errorLine == 0);
        if (errorLine != 0)
            return;
        QCOMPARE(script.files, files);
        QStringList names;
        for (const ConcatList::Directive& d : script.directives)
            names.append(d.name);
        QCOMPARE(names, directives);
        QCOMPARE(script.changesTiming(), changesTiming);
    }

    void sameFile()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.mp3"));
        QFile f(song);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::link(song, dir.filePath(QStringLiteral("link.mp3"))));
        QCOMPARE(::link(QFile::encodeName(song).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("hard.mp3"))).constData()),
                 0);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));

        QVERIFY(FileSystem::isSameFile(song, song));
        QVERIFY(FileSystem::isSameFile(song, dir.filePath(QStringLiteral("link.mp3"))));
        QVERIFY(FileSystem::isSameFile(dir.filePath(QStringLiteral("link.mp3")), song));
        QVERIFY(FileSystem::isSameFile(song, dir.filePath(QStringLiteral("hard.mp3"))));
        QVERIFY(FileSystem::isSameFile(song, dir.path() + QLatin1String("/./song.mp3")));
        QVERIFY(FileSystem::isSameFile(song, dir.path() + QLatin1String("/sub/../song.mp3")));
        QVERIFY(!FileSystem::isSameFile(song, dir.filePath(QStringLiteral("SONG.mp3"))));
        QVERIFY(!FileSystem::isSameFile(song, dir.filePath(QStringLiteral("other.mp3"))));
        // A missing output is the same only when spelled alike.
        QVERIFY(FileSystem::isSameFile(dir.filePath(QStringLiteral("x.mp3")),
                                       dir.path() + QLatin1String("/sub/../x.mp3")));
        QVERIFY(!FileSystem::isSameFile(dir.filePath(QStringLiteral("x.mp3")),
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

    void redecodeUtf8()
    {
        QCOMPARE(decodeOutput(QByteArray("caf\xC3\xA9.mp3")), QStringLiteral("caf\u00e9.mp3"));
        QCOMPARE(decodeOutput(QByteArray("caf\xE9.mp3")), QStringLiteral("caf\u00e9.mp3")); // as captured
    }
};

QTEST_GUILESS_MAIN(TestFfmpegCommand)
#include "tst_ffmpegcommand.moc"
