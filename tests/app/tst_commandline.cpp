#include "AudioFixtures.h"
#include "FfmpegStub.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace TestFiles;

namespace {

struct Run
{
    int exitCode = -1;
    QString errors;
    QString output; // standard output
};

// How many chapters ffprobe reads in a file.
int chaptersIn(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                 QStringLiteral("-of"), QStringLiteral("csv"), path});
    probe.waitForFinished(60000);
    return int(probe.readAllStandardOutput().count("chapter,"));
}

} // namespace

// The real program joining from its command line, without a display unless a test gives it one.
class TestCommandLine final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_program; // a copy of the program, with its own settings.ini beside it
    QTemporaryDir m_work;
    QString m_list;

    QString program() const { return m_program.filePath(QStringLiteral("chainwave-studio")); }

    Run run(const QStringList& arguments, const QString& folder = {},
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return runWith(env, arguments, folder);
    }

    Run runWith(const QProcessEnvironment& env, const QStringList& arguments, const QString& folder)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.isEmpty() ? m_work.path() : folder);
        process.start(program(), arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError()),
                QString::fromLocal8Bit(process.readAllStandardOutput())};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::copy(TestEnvironment::binDir() + QLatin1String("/chainwave-studio"), program()));
        const QString sources = m_work.filePath(QStringLiteral("my sources"));
        QDir().mkpath(sources);
        AudioFixtures::makeTone(sources + QLatin1String("/one.mp3"), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(sources + QLatin1String("/two's.mp3"), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        m_list = m_work.filePath(QStringLiteral("lists/my list.txt"));
        writeAll(m_list, "file '" + QFile::encodeName(sources) + "/one.mp3'\r\nfile '" +
                             QFile::encodeName(sources) + "/two'\\''s.mp3'\r\n");
    }

    void init() { QFile::remove(m_program.filePath(QStringLiteral("settings.ini"))); }

    void joinSucceedsAndEnds()
    {
        const QString output = m_work.filePath(QStringLiteral("out/joined.mp3"));
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.errors.contains(QStringLiteral("Processing %1...").arg(m_list)));
        const AudioFixtures::Probe p = AudioFixtures::probe(output);
        QCOMPARE(p.codec, QStringLiteral("mp3"));
        QVERIFY2(qAbs(p.duration - 3.0) < 0.1, qPrintable(QString::number(p.duration)));
        QVERIFY(QFile::exists(m_list)); // the list is the user's
    }

    void missingListFile()
    {
        const QString output = m_work.filePath(QStringLiteral("never.mp3"));
        const Run r = run({QStringLiteral("-input"), m_work.filePath(QStringLiteral("no list.txt")),
                           QStringLiteral("-output"), output});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.errors.contains(QLatin1String("File not found!")), qPrintable(r.errors));
        QVERIFY(!QFile::exists(output));
    }

    void aListFfmpegCannotReadIsRefused()
    {
        // An audio file is not a list.
        const QString output = m_work.filePath(QStringLiteral("failed.mp3"));
        const Run r = run({QStringLiteral("-input"), m_work.filePath(QStringLiteral("my sources/one.mp3")),
                           QStringLiteral("-output"), output});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.errors.contains(QLatin1String("WARNING")), qPrintable(r.errors));
        QVERIFY2(r.errors.contains(QLatin1String("cannot be read, line 1")), qPrintable(r.errors));
        QVERIFY2(r.errors.trimmed().endsWith(QLatin1String("Error")), qPrintable(r.errors));
        QVERIFY(!QFile::exists(output));
    }

    void keywordsInsidePathsAreText()
    {
        const QString list = m_work.filePath(QStringLiteral("a -output b/x-input.txt"));
        QVERIFY(QDir().mkpath(QFileInfo(list).path()));
        QVERIFY(QFile::copy(m_list, list));
        const QString output = m_work.filePath(QStringLiteral("c -input d/mix-output.mp3"));
        const Run r = run({QStringLiteral("-input"), list, QStringLiteral("-output"), output});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(output));
    }

    void relativePathsAreTakenFromTheCurrentFolder()
    {
        // Unquoted paths with blanks arrive as several arguments and are joined again.
        const Run r =
            run({QStringLiteral("-input"), QStringLiteral("lists/my"), QStringLiteral("list.txt"),
                 QStringLiteral("-output"), QStringLiteral("made/new"), QStringLiteral("folder/mix.mp3")},
                m_work.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("made/new folder/mix.mp3"))));
        QVERIFY(!QFile::exists(m_program.filePath(QStringLiteral("made"))));
    }

    void settingsChooseTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("codec");
        QTest::newRow("defaults: stream copy") << QByteArray() << QStringLiteral("mp3");
        QTest::newRow("re-encode to FLAC")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\nOutputFormat=FLAC\r\n")
            << QStringLiteral("flac");
        QTest::newRow("re-encode to WAV")
            << QByteArray("[Settings]\nReencode=ON\nOutputFormat=WAV\n") << QStringLiteral("pcm_s16le");
        QTest::newRow("on is not ON")
            << QByteArray("[Settings]\nReencode=on\nOutputFormat=MP2\n") << QStringLiteral("mp3");
    }

    void settingsChooseTheEncoding()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, codec);
        if (!settings.isEmpty())
            writeAll(m_program.filePath(QStringLiteral("settings.ini")), settings);
        // Matroska holds any of these codecs, so the settings alone decide.
        const QString output = m_work.filePath(QStringLiteral("encoded-%1.mka").arg(codec));
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(AudioFixtures::probe(output).codec, codec);
    }

    void mixedSourcesFromTheCommandLine()
    {
        const QString wav = m_work.filePath(QStringLiteral("my sources/low.wav"));
        AudioFixtures::makeTone(wav, 1.5, {}, 22050);
        const QString mixed = m_work.filePath(QStringLiteral("lists/mixed.txt"));
        // Relative to the list's folder, as FFmpeg reads it.
        writeAll(mixed, "file '../my sources/one.mp3'\nfile '../my sources/low.wav'\n");

        const QString copied = m_work.filePath(QStringLiteral("copied.mp3"));
        Run r = run({QStringLiteral("-input"), mixed, QStringLiteral("-output"), copied});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.errors.contains(
                     QLatin1String("low.wav differs from one.mp3 in codec (pcm_s16le, mp3) and sample "
                                   "rate (22050 Hz, 44100 Hz).")),
                 qPrintable(r.errors));
        QVERIFY(!QFile::exists(copied));
        QVERIFY2(!r.errors.contains(QLatin1String("ERROR")), qPrintable(r.errors));
        // A file already there is left as it was.
        writeAll(copied, "mine");
        r = run({QStringLiteral("-input"), mixed, QStringLiteral("-output"), copied});
        QVERIFY(r.exitCode != 0);
        QCOMPARE(readAll(copied), QByteArray("mine"));

        writeAll(m_program.filePath(QStringLiteral("settings.ini")),
                 "[Settings]\nReencode=ON\nOutputFormat=MP3\n");
        const QString reencoded = m_work.filePath(QStringLiteral("reencoded.mp3"));
        r = run({QStringLiteral("-input"), mixed, QStringLiteral("-output"), reencoded});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(qAbs(AudioFixtures::probe(reencoded).duration - 2.5) < 0.1,
                 qPrintable(QString::number(AudioFixtures::probe(reencoded).duration)));
    }

    // A join stopped by a signal stops FFmpeg, removes what it wrote and ends as a shell expects; killed
    // outright, the program takes FFmpeg with it.
    void signalsStopTheJoin_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode"); // -1: the program did not exit by itself
        QTest::addColumn<bool>("display");
        QTest::newRow("Ctrl+C") << int(SIGINT) << 130 << false;
        QTest::newRow("kill") << int(SIGTERM) << 143 << false;
        QTest::newRow("a closed terminal") << int(SIGHUP) << 129 << false;
        QTest::newRow("kill -9") << int(SIGKILL) << -1 << false;
        QTest::newRow("kill, with a window") << int(SIGTERM) << 143 << true;
    }

    void signalsStopTheJoin()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(bool, display);
        const QString pidFile = m_work.filePath(QStringLiteral("ffmpeg.pid"));
        QFile::remove(pidFile);
        // What a join killed outright (-9) leaves behind cannot be helped; it must not count for the next.
        for (const QString& part :
             QDir(m_work.path()).entryList({QStringLiteral(".signalled.mp3.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(m_work.filePath(part));
        FfmpegStub::install(m_program.path(), "printf partial > \"$out\"\necho $$ > '" +
                                                  QFile::encodeName(pidFile) + "'\nexec sleep 60\n");
        const auto removeStub = qScopeGuard([this] { FfmpegStub::remove(m_program.path()); });
        const QString output = m_work.filePath(QStringLiteral("signalled.mp3"));
        QProcess process;
        XvfbServer server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display) {
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            env = server.environment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        }
        process.setProcessEnvironment(env);
        process.start(program(), {QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const pid_t ffmpeg = pid_t(readAll(pidFile).trimmed().toInt());
        QVERIFY(ffmpeg > 0);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        if (exitCode >= 0) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), exitCode);
            QVERIFY(QDir(m_work.path())
                        .entryList({QStringLiteral(".signalled.mp3.*")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(!QFile::exists(output));
        // FFmpeg is gone too (reaped, or a zombie on its way out).
        QTRY_VERIFY(::kill(ffmpeg, 0) != 0 ||
                    readAll(QStringLiteral("/proc/%1/stat").arg(ffmpeg)).contains(") Z "));
    }

    // An output named as one of the sources, however spelled, is refused and the source left whole.
    void theOutputCannotBeASource()
    {
        const QString source = m_work.filePath(QStringLiteral("my sources/two's.mp3"));
        const QByteArray before = readAll(source);
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"),
                           m_work.filePath(QStringLiteral("lists/../my sources/two's.mp3"))});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.errors.contains(QLatin1String("cannot be the same as input file")), qPrintable(r.errors));
        QCOMPARE(readAll(source), before);
    }

    // What is answered without a join: the usage, the version and mistakes of use, never a crash.
    void answersWithoutAJoin_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");    // on standard output
        QTest::addColumn<QString>("complained"); // on standard error
        const QString usage = QStringLiteral("--output FILE [OPTION]... SOURCE...");
        const QString source = QStringLiteral("my sources/one.mp3");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("Chainwave Studio 1.3\n") << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--louder"), source} << 2 << QString() << usage;
        QTest::newRow("no display, no arguments") << QStringList() << 2 << QString() << usage;
        QTest::newRow("no display, the list form") << QStringList{source} << 2 << QString() << usage;
        QTest::newRow("a format there is not")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x.mp3"), QStringLiteral("--format"),
                           QStringLiteral("mp4"), source}
            << 2 << QString() << QStringLiteral("--format mp4");
        QTest::newRow("both --copy and --reencode")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x.mp3"), QStringLiteral("--copy"),
                           QStringLiteral("--reencode"), source}
            << 2 << QString() << usage;
        // Each of these used to join, into a file other than the one asked for or in a way it cannot hold.
        QTest::newRow("a format the extension contradicts")
            << QStringList{QStringLiteral("--format"), QStringLiteral("WAV"), QStringLiteral("--output"),
                           QStringLiteral("x.mp3"), source}
            << 2 << QString() << QStringLiteral("--format WAV does not agree");
        QTest::newRow("--output twice")
            << QStringList{QStringLiteral("--output"), QStringLiteral("y.mp3"), QStringLiteral("--output"),
                           QStringLiteral("x.mp3"), source}
            << 2 << QString() << QStringLiteral("--output is given twice");
        QTest::newRow("the paired form after --") << QStringList{QStringLiteral("--output"),
                                                                 QStringLiteral("y.mp3"),
                                                                 QStringLiteral("--"),
                                                                 QStringLiteral("-input"),
                                                                 m_list,
                                                                 QStringLiteral("-output"),
                                                                 QStringLiteral("x.mp3")}
                                                  << 1 << QString() << QStringLiteral("-input is missing");
    }

    void answersWithoutAJoin()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QFETCH(QString, complained);
        const Run r = run(arguments);
        QCOMPARE(r.exitCode, exitCode);
        if (printed.endsWith(QLatin1Char('\n')))
            QCOMPARE(r.output, printed);
        else
            QVERIFY2(r.output.contains(printed), qPrintable(r.output));
        if (complained.isEmpty())
            QCOMPARE(r.errors, QString());
        else
            QVERIFY2(r.errors.contains(complained), qPrintable(r.errors));
        QVERIFY(!QFile::exists(m_work.filePath(QStringLiteral("x.mp3"))));
        QVERIFY(!QFile::exists(m_work.filePath(QStringLiteral("y.mp3"))));
    }

    // An output that is a folder is refused before anything runs, in both joining forms, and the folder is
    // left as it was.
    void anOutputFolderIsRefused_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::newRow("the form for scripts") << false;
        QTest::newRow("the paired form") << true;
    }

    void anOutputFolderIsRefused()
    {
        QFETCH(bool, paired);
        const QString folder = m_work.filePath(QStringLiteral("an output folder"));
        QVERIFY(QDir().mkpath(folder));
        writeAll(folder + QLatin1String("/kept.txt"), "mine");
        FfmpegStub::install(m_program.path(), "exit 1\n");
        const auto removeStub = qScopeGuard([this] { FfmpegStub::remove(m_program.path()); });
        const Run r =
            run(paired ? QStringList{QStringLiteral("-input"), m_list, QStringLiteral("-output"), folder}
                       : QStringList{QStringLiteral("--reencode"), QStringLiteral("--output"), folder,
                                     m_work.filePath(QStringLiteral("my sources/one.mp3"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(folder + QLatin1String(" is a folder")), qPrintable(r.errors));
        QCOMPARE(FfmpegStub::runs(m_program.path()), 0);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kept.txt")});
        QCOMPARE(readAll(folder + QLatin1String("/kept.txt")), QByteArray("mine"));
    }

    // The form for scripts: sources and folders joined with no window, the options over the saved choices.
    void joinsForScripts_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("codec"); // of the output; empty: no output
        QTest::addColumn<int>("chapters");
        QTest::addColumn<QString>("complained");
        const QByteArray flacSaved("[Settings]\nReencode=ON\nOutputFormat=FLAC\nChapters=OFF\n");
        // A copy of MP3 files says once what it adds at the joins.
        const QString silence = QStringLiteral("Stream copy adds about ");
        QTest::newRow("copy by default, chapters by default")
            << QByteArray() << QStringList() << "joined.mp3" << 0 << "mp3" << 3 << silence;
        QTest::newRow("an audiobook by its name") << QByteArray() << QStringList{QStringLiteral("--reencode")}
                                                  << "book.m4b" << 0 << "aac" << 3 << QString();
        QTest::newRow("the saved choices where neither extension nor option tells")
            << flacSaved << QStringList() << "joined" << 0 << "flac" << 0 << QString();
        QTest::newRow("options over the saved choices")
            << flacSaved
            << QStringList{QStringLiteral("--format"), QStringLiteral("ogg"), QStringLiteral("--chapters")}
            << "joined.audio" << 0 << "vorbis" << 3 << QString();
        QTest::newRow("--format FLAC, its chapters as Vorbis comments")
            << QByteArray() << QStringList{QStringLiteral("--format"), QStringLiteral("FLAC")} << "album" << 0
            << "flac" << 3 << QString();
        QTest::newRow("no chapters") << QByteArray() << QStringList{QStringLiteral("--no-chapters")}
                                     << "plain.mp3" << 0 << "mp3" << 0 << silence;
        // Even loudness comes from the options alone, and says what it did.
        QTest::newRow("even loudness, which re-encodes")
            << QByteArray() << QStringList{QStringLiteral("--loudness"), QStringLiteral("-16")}
            << "levelled.mp3" << 0 << "mp3" << 3
            << QStringLiteral("chainwave-studio: Levelled 3 files to \u221216 LUFS\n");
        QTest::newRow("the saved loudness does not count")
            << QByteArray("[Settings]\nReencode=ON\nLoudness=-18\nLoudnessMode=ALL\n") << QStringList()
            << "unlevelled.mp3" << 0 << "mp3" << 3 << QString();
        QTest::newRow("a copy that cannot be made names the option")
            << QByteArray() << QStringList{QStringLiteral("--copy")} << "refused.ogg" << 1 << QString() << 0
            << QStringLiteral("Use --reencode");
    }

    void joinsForScripts()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, options);
        QFETCH(QString, outputName);
        QFETCH(int, exitCode);
        QFETCH(QString, codec);
        QFETCH(int, chapters);
        QFETCH(QString, complained);
        const QString settingsFile = m_program.filePath(QStringLiteral("settings.ini"));
        if (!settings.isEmpty())
            writeAll(settingsFile, settings);
        const QString output = m_work.filePath(QStringLiteral("script/") + outputName);
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));
        // A folder (its two files, in natural order) and a file.
        const QString album = m_work.filePath(QStringLiteral("album"));
        if (!QFileInfo::exists(album)) {
            QDir().mkpath(album);
            QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("my sources/one.mp3")),
                                album + QLatin1String("/track 10.mp3")));
            QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("my sources/two's.mp3")),
                                album + QLatin1String("/track 9.mp3")));
        }
        const Run r = run(
            QStringList{QStringLiteral("--output"), output} + options +
            QStringList{QStringLiteral("--"), album, m_work.filePath(QStringLiteral("my sources/one.mp3"))});
        QCOMPARE(r.exitCode, exitCode);
        if (complained.isEmpty())
            QCOMPARE(r.errors, QString()); // no progress lines where standard error is no terminal
        else
            QVERIFY2(r.errors.contains(complained), qPrintable(r.errors));
        if (codec.isEmpty()) {
            QVERIFY(!QFile::exists(output));
        } else {
            const AudioFixtures::Probe p = AudioFixtures::probe(output);
            QCOMPARE(p.codec, codec);
            QVERIFY2(qAbs(p.duration - 4.0) < 0.15, qPrintable(QString::number(p.duration)));
            QCOMPARE(chaptersIn(output), chapters);
        }
        // The run's options are not saved.
        QCOMPARE(readAll(settingsFile), settings);
    }

    void withADisplayASuccessfulJoinClosesTheWindow()
    {
        XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QProcessEnvironment env = server.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        const QString output = m_work.filePath(QStringLiteral("with display.mp3"));
        const Run r = runWith(env, {QStringLiteral("-input"), m_list, QStringLiteral("-output"), output}, {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(output));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
