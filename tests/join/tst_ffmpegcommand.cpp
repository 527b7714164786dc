#include "ConcatList.h"
#include "FfmpegCommand.h"
#include "FileSystem.h"
#include "OutputFormatByName.h"
#include "OutputFormats.h"
#include "PcmFormat.h"
#include "ProcessRunner.h"
#include "SourceCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// The values given to `option` (each argument after one that is exactly `option`), in order.
QStringList valuesOf(const QStringList& args, const QString& option)
{
    QStringList result;
    for (qsizetype at = 0; at + 1 < args.size(); ++at) {
        if (args[at] == option)
            result.append(args[at + 1]);
    }
    return result;
}

} // namespace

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

    // FFmpeg's arguments as FFmpeg reads them, whatever the files are called: every file is named by an
    // absolute "file:" URL (never bare, where a name like "-vn" would be an option and "concat:a|b" a
    // protocol), each input's format option is the one just before its "-i", the output is the last argument
    // with its muxer named by the last "-f" after every input, what is mapped and copied is only what the
    // join means to write, and the tags come from the metadata file, never from an argument.
    void argumentsNameEveryFileAsAFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("muxer");
        QTest::addColumn<QStringList>("inputFormats"); // per input, in order: what "-f" says, or empty
        QTest::addColumn<QStringList>("maps");         // the "-map" values
        QTest::addColumn<QString>("mapMetadata");      // the "-map_metadata" value

        QTest::newRow("copy into MP3")
            << "copy"
            << "mp3" << QStringList{QStringLiteral("concat"), QString(), QStringLiteral("ffmetadata")}
            << QStringList{QStringLiteral("0:a"), QStringLiteral("1:1")} << "2";
        QTest::newRow("copy into AC3, which holds no tags")
            << "copy"
            << "ac3" << QStringList{QStringLiteral("concat")} << QStringList{QStringLiteral("0:a")} << "-1";
        QTest::newRow("encoder into M4A")
            << "encoder"
            << "ipod" << QStringList{QStringLiteral("f32le"), QString(), QStringLiteral("ffmetadata")}
            << QStringList{QStringLiteral("0:a"), QStringLiteral("1:1")} << "2";
        QTest::newRow("encoder into WAV, which holds no cover")
            << "encoder"
            << "wav" << QStringList{QStringLiteral("f32le"), QStringLiteral("ffmetadata")}
            << QStringList{QStringLiteral("0:a")} << "1";
        QTest::newRow("chapter pass into FLAC")
            << "chapter pass"
            << "flac" << QStringList{QString(), QStringLiteral("ffmetadata")}
            << QStringList{QStringLiteral("0")} << "1";
        QTest::newRow("chapter pass into MP3")
            << "chapter pass"
            << "mp3" << QStringList{QString(), QStringLiteral("ffmetadata")}
            << QStringList{QStringLiteral("0")} << "1";
    }

    void argumentsNameEveryFileAsAFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, muxer);
        QFETCH(QStringList, inputFormats);
        QFETCH(QStringList, maps);
        QFETCH(QString, mapMetadata);

        // Names FFmpeg would take for options or protocols, two of them relative to the working folder.
        const QString output = QStringLiteral("-vn");
        const QString input = QStringLiteral("/d/concat:a.mp3|b.mp3");
        const QString cover = QStringLiteral("pipe:1");
        const QString other = QStringLiteral("/m/http://example.com/-i.mp3");
        // The first source has the cover (its second stream) and tags, one of them a name-like value.
        QList<AudioFacts> facts(2);
        facts[0].tags.insert(QStringLiteral("title"), QStringLiteral("-y"));
        facts[0].tags.insert(QStringLiteral("artist"), QStringLiteral("file:x"));
        facts[0].pictureStream = 1;
        facts[0].pictureCodec = QStringLiteral("png");
        const OutputMetadata metadata(muxer, {cover, other}, facts);
        // As a join writes it: only when the output takes something from it.
        const QString metadataFile =
            metadata.needsFile() ? QStringLiteral("/d/-f ffmetadata.txt") : QString();

        QStringList args;
        QStringList files; // every file the command names, in the order FFmpeg opens them
        if (command == QLatin1String("copy")) {
            args = FfmpegCommand::copyArguments(input, output, muxer, metadata, metadataFile, {});
            files = {input};
        } else if (command == QLatin1String("encoder")) {
            PcmFormat pcm;
            pcm.sampleRate = 44100;
            pcm.channels = 2;
            pcm.kind = SampleKind::F32;
            const OutputFormat& format = *OutputFormats::find(
                muxer == QLatin1String("ipod") ? QStringLiteral("M4A") : QStringLiteral("WAV"));
            args = FfmpegCommand::encoderArguments(
                format, pcm, output,
                metadata.inputArguments(metadataFile) + metadata.outputArguments(metadataFile), muxer);
        } else {
            args = FfmpegCommand::chapterPassArguments(input, output, muxer, metadata, metadataFile);
            files = {input};
        }
        if (maps.size() > 1)
            files.append(cover);
        if (inputFormats.contains(QStringLiteral("ffmetadata")))
            files.append(metadataFile);
        files.append(output);
        const auto url = [](const QString& path) -> QString {
            return QLatin1String("file:") + QFileInfo(path).absoluteFilePath();
        };

        // No name stands bare, and every file is an absolute "file:" URL.
        for (const QString& name : {output, input, metadataFile, cover, other})
            QVERIFY2(name.isEmpty() || !args.contains(name), qPrintable(name));
        QStringList named;
        for (const QString& arg : std::as_const(args)) {
            if (arg.startsWith(QLatin1String("file:"))) {
                QVERIFY2(arg.mid(5).startsWith(QLatin1Char('/')), qPrintable(arg));
                named.append(arg);
            }
        }
        QStringList expectedUrls;
        for (const QString& path : std::as_const(files))
            expectedUrls.append(url(path));
        QCOMPARE(named, expectedUrls);
        QCOMPARE(args.last(), url(output));

        // The inputs: each "-i" names one, with its format (if any) named between it and the one before.
        QStringList inputs;
        QStringList formats;
        qsizetype from = 0;
        for (qsizetype at = 0; at + 1 < args.size(); ++at) {
            if (args[at] != QLatin1String("-i"))
                continue;
            inputs.append(args[at + 1]);
            const qsizetype f = args.mid(from, at - from).lastIndexOf(QStringLiteral("-f"));
            formats.append(f >= 0 ? args[from + f + 1] : QString());
            from = at + 2;
        }
        QStringList expectedInputs = expectedUrls.mid(0, expectedUrls.size() - 1);
        if (command == QLatin1String("encoder"))
            expectedInputs.prepend(QStringLiteral("pipe:0"));
        QCOMPARE(inputs, expectedInputs);
        QCOMPARE(formats, inputFormats);
        // The muxer is named after the last input, for the output.
        const qsizetype lastF = args.lastIndexOf(QStringLiteral("-f"));
        QVERIFY(lastF >= from);
        QCOMPARE(args.value(lastF + 1), muxer);
        QVERIFY(args.contains(QStringLiteral("-nostdin")));

        // What goes in: the audio (and the cover where the format takes one), the metadata file's tags and
        // none of the sources', and a stream copy where nothing is encoded. No tag is an argument.
        QCOMPARE(valuesOf(args, QStringLiteral("-map")), maps);
        QCOMPARE(valuesOf(args, QStringLiteral("-map_metadata")), QStringList{mapMetadata});
        QVERIFY(valuesOf(args, QStringLiteral("-metadata")).isEmpty());
        for (const QString& arg : std::as_const(args)) {
            QVERIFY2(!arg.endsWith(QLatin1String("=-y")) && !arg.endsWith(QLatin1String("=file:x")),
                     qPrintable(arg));
        }
        QCOMPARE(valuesOf(args, QStringLiteral("-c")).contains(QStringLiteral("copy")),
                 command != QLatin1String("encoder"));
    }

    // A copy is fastest from its list alone: small tags and chapter titles go as arguments (each a value of
    // its own option, so none is read as an option) and the chapters as lines of the list; large ones need
    // the metadata file.
    void smallTagsOfACopyGoAsArguments()
    {
        QList<AudioFacts> facts(2);
        facts[0].tags.insert(QStringLiteral("title"), QStringLiteral("-y"));
        OutputMetadata metadata(QStringLiteral("mp3"),
                                {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/-i.mp3")}, facts);
        metadata.setChapters({0, 44100}, 88200, 44100);
        QVERIFY(metadata.fitsInArguments());
        const QStringList args =
            FfmpegCommand::copyArguments(QStringLiteral("/d/list.txt"), QStringLiteral("/o/x.mp3"),
                                         QStringLiteral("mp3"), metadata, QString(), {});
        QCOMPARE(args.count(QStringLiteral("-i")), 1);
        QVERIFY(!args.contains(QStringLiteral("-thread_queue_size")));
        QCOMPARE(valuesOf(args, QStringLiteral("-metadata")), QStringList{QStringLiteral("title=-y")});
        QCOMPARE(valuesOf(args, QStringLiteral("-metadata:c:1")), QStringList{QStringLiteral("title=-i")});
        QCOMPARE(valuesOf(args, QStringLiteral("-map_chapters")), QStringList{QStringLiteral("0")});
        QCOMPARE(metadata.chapterLines(),
                 QByteArray("chapter 0 0.000000 1.000000\r\nchapter 1 1.000000 2.000000\r\n"));

        facts[0].tags.insert(QStringLiteral("comment"), QString(200 * 1024, QLatin1Char('x')));
        QVERIFY(!OutputMetadata(QStringLiteral("mp3"), {QStringLiteral("/m/a.mp3")}, facts.mid(0, 1))
                     .fitsInArguments());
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
        QTest::newRow("chapters") << QByteArray("file a.mp3\nchapter 0 0 1.5\n")
                                  << QStringList{QStringLiteral("a.mp3")}
                                  << QStringList{QStringLiteral("chapter")} << false << 0;
        QTest::newRow("an empty name")
            << QByteArray("file a.mp3\nfile ''\n") << QStringList() << QStringList() << false << 2;
        // FFmpeg reads the mark as part of the directive's name.
        QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                         "file a.mp3\n")
                                           << QStringList() << QStringList() << false << 1;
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
};

QTEST_GUILESS_MAIN(TestFfmpegCommand)
#include "tst_ffmpegcommand.moc"
