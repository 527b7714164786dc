/*
 * Starts a copy of the real program as a child process, once or more per test, and judges it from
 * outside by its exit code, its two output streams and the files it leaves. initTestCase() puts
 * the program in one temporary folder and the tones and list it joins in another; init() then
 * removes settings.ini, so a test that wants saved choices writes them before it starts the
 * program. Tests that wait for the end go through run() or runWith(), while the signal tests hold
 * their own QProcess because they need its process id mid-join. FfmpegStub stands in for FFmpeg
 * where a test must freeze it or count its runs, and LeasedFile holds back the opening of a
 * source.
 */
#include "AudioFixtures.h"
#include "FfmpegStub.h"
#include "LeasedFile.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

// What one run of the program came to. runWith() fills it by position, so the order of the fields
// must match its return statement.
struct Run
{
    // The value -1 stands for a program that did not end by itself, because it crashed or was
    // killed after the time limit.
    int exitCode = -1;
    QString errors;
    QString output;   // standard output
    // Empty, "changed" or "read". Set by runBesideSavedChoices(); runs made through run() or
    // runWith() alone leave it empty.
    QString settings; // what the run did to settings.ini, when it should have left it alone
};

// How many chapters ffprobe reads in a file.
int chaptersIn(const QString& path)
{
    // With the csv writer ffprobe prints one line per chapter, opening with the section name
    // "chapter" and a comma, so counting that text counts the chapters. A file without chapters
    // prints no such line and gives 0.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                 QStringLiteral("-of"), QStringLiteral("csv"), path});
    probe.waitForFinished(60000);
    return int(probe.readAllStandardOutput().count("chapter,"));
}

// A file's times to the nanosecond, as stat gives them.
struct FileTimes
{
    timespec accessed{};
    timespec modified{};
};

// The times of a path that stat cannot reach are both zero. The word "struct" is needed in the
// body because stat names a function as well as a type.
FileTimes timesOf(const QString& path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_atim, st.st_mtim};
}

// The C library's timespec brings no comparison. Both parts count: two reads within the same
// second differ in the nanoseconds alone.
bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sets a file's access time a day before its modification time, so that a file system that keeps access
// times at all (relatime included) records the next read.
void ageAccessTime(const QString& path)
{
    const FileTimes now = timesOf(path);
    // utimensat takes the access time first and the modification time second. Both start as the
    // modification time and the first is then moved back 86400 seconds, so a file modified at
    // second 1000000 gets access time 913600 and keeps its modification time to the nanosecond.
    timespec times[2] = {now.modified, now.modified};
    times[0].tv_sec -= 86400;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Whether reading a file shows in its access time here.
bool readsShowInAccessTimes(const QString& folder)
{
    // Tries it out on a throwaway file. The order matters: writing moves the modification time, so
    // the ageing must follow it, and the time to compare with must be taken after the ageing and
    // before the read. The answer holds for the file system of `folder`, so the folder passed in
    // must be the one whose files are to be watched.
    const QString path = folder + QLatin1String("/read-me");
    writeAll(path, "x");
    ageAccessTime(path);
    const timespec before = timesOf(path).accessed;
    readAll(path);
    const bool shows = !(timesOf(path).accessed == before);
    QFile::remove(path);
    return shows;
}

// Whether a running process has `text` among its arguments.
bool anyProcessNames(const QString& text)
{
    // Entries of /proc that are not processes have no cmdline to open and are passed over, as is a
    // process that ends between the listing and the opening.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // The arguments stand in cmdline with zero bytes between them, and the search is for a run
        // of bytes within it. A caller can therefore pass just the beginning of a file name whose
        // ending it does not know. A zombie's cmdline is empty, so a process that has ended but is
        // not yet reaped does not count.
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll().contains(QFile::encodeName(text)))
            return true;
    }
    return false;
}

} // namespace

// The real program joining from its command line, without a display unless a test gives it one.
class TestCommandLine final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_program; // a copy of the program, with its own settings.ini beside it
    // The working folder of runs that name no other, so relative output names land here. Sources,
    // lists and outputs live here too, apart from the program's folder, and stay from one test to
    // the next until the object goes.
    QTemporaryDir m_work;
    // The list most tests join: one.mp3 (1 second) and two's.mp3 (2 seconds), by absolute path, so
    // that a copy of the list in another folder still names the same files.
    QString m_list;

    QString program() const { return m_program.filePath(QStringLiteral("chainwave-studio")); }
    QString settingsFile() const { return m_program.filePath(QStringLiteral("settings.ini")); }

    // The form for scripts is run beside saved choices that say otherwise (re-encode to WAV, no chapters);
    // the run must neither read nor change them.
    static QByteArray savedOtherwise()
    {
        // Compared byte for byte after the run, so even a rewrite that changed the CRLF line ends
        // alone would count as a change.
        return QByteArrayLiteral(
            "[Settings]\r\nReencode=ON\r\nOutputFormat=WAV\r\nChapters=OFF\r\nLoudness=-18\r\nLoudnessMode=ALL\r\n");
    }

    Run runBesideSavedChoices(const QStringList& arguments)
    {
        // The steps depend on their order. Writing the file moves its times, so the ageing comes
        // next and the first look at the times after that. The second look must come before the
        // test reads the file back, or the test's own read would pass for the program's.
        writeAll(settingsFile(), savedOtherwise());
        ageAccessTime(settingsFile());
        const FileTimes before = timesOf(settingsFile());
        Run r = run(arguments);
        const FileTimes after = timesOf(settingsFile());
        // Contents and modification time are both compared, since a program that saved the same
        // bytes again would leave the contents equal but the time newer. A change is reported
        // ahead of a read.
        if (readAll(settingsFile()) != savedOtherwise() || !(after.modified == before.modified))
            r.settings = QStringLiteral("changed");
        else if (m_accessTimesShowReads && !(after.accessed == before.accessed))
            r.settings = QStringLiteral("read");
        return r;
    }

    // Set once in initTestCase(). While it is false, as on a file system mounted without access
    // times, runBesideSavedChoices() still reports changes but does not look for reads.
    bool m_accessTimesShowReads = false;

    // Works on its own copy of the environment and hands that back. QT_QPA_PLATFORM goes along
    // with the two display variables because it can name a Qt platform that needs no display, with
    // which a window could open after all.
    static QProcessEnvironment withoutDisplay(QProcessEnvironment env)
    {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    // The program's environment: without a display, or with `server`'s (started here) for a window.
    bool environmentFor(bool display, XvfbServer& server, QProcessEnvironment* env) const
    {
        *env = withoutDisplay(QProcessEnvironment::systemEnvironment());
        // Without a display the server is left unstarted and the environment is already complete.
        if (!display)
            return true;
        // The server belongs to the caller and has to outlive the program that shows its window on
        // it. When it cannot start, the answer is false and its errorString() tells the caller's
        // QVERIFY2 why.
        if (!server.start())
            return false;
        *env = server.environment();
        // Points the configuration folder into the test's own, so that what a program with a
        // window looks up or stores there is not the configuration of whoever runs the tests.
        env->insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        return true;
    }

    // Takes the display out of whatever environment it is given. A test that wants a window must
    // therefore call runWith() or start the process itself.
    Run run(const QStringList& arguments, const QString& folder = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        return runWith(withoutDisplay(env), arguments, folder);
    }

    Run runWith(const QProcessEnvironment& env, const QStringList& arguments, const QString& folder)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        // Relative outputs such as x.mp3 are thus made in m_work, which is where
        // answersWithoutAJoin() looks for them.
        process.setWorkingDirectory(folder.isEmpty() ? m_work.path() : folder);
        process.start(program(), arguments);
        // A program still running after two minutes is killed so that it cannot hang the whole
        // test. The second wait collects its end: a killed process counts as CrashExit, and the
        // run then answers -1 instead of an exit code.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError()),
                QString::fromLocal8Bit(process.readAllStandardOutput()), QString()};
    }

private slots:
    void initTestCase()
    {
        // The copy gives the program a folder of its own, where the tests can write settings.ini
        // and install stubs without touching the folder it was built in. QFile::copy() carries the
        // permissions over, so the copy can be run.
        QVERIFY(QFile::copy(TestEnvironment::binDir() + QLatin1String("/chainwave-studio"), program()));
        // The blank in the folder's name and the apostrophe in "two's.mp3" below are there on
        // purpose: most joins here have to get both through the list file whole.
        const QString sources = m_work.filePath(QStringLiteral("my sources"));
        QDir().mkpath(sources);
        AudioFixtures::makeTone(sources + QLatin1String("/one.mp3"), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(sources + QLatin1String("/two's.mp3"), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        // Differs from the MP3 tones in codec and sample rate, which
        // mixedSourcesFromTheCommandLine() and the "mixed.mp3" row of joinsForScripts() rely on.
        AudioFixtures::makeTone(sources + QLatin1String("/low.wav"), 1.5, {}, 22050);
        // Tried in the program's folder because that is where settings.ini will be watched.
        m_accessTimesShowReads = readsShowInAccessTimes(m_program.path());
        m_list = m_work.filePath(QStringLiteral("lists/my list.txt"));
        // Inside single quotes the list format has no escape, so the apostrophe is written by
        // closing the quotes, adding \' and opening them again: 'two'\''s.mp3' reads as two's.mp3.
        // The lines end in CRLF, so lists with such line ends are covered by every test that joins
        // m_list.
        writeAll(m_list, "file '" + QFile::encodeName(sources) + "/one.mp3'\r\nfile '" +
                             QFile::encodeName(sources) + "/two'\\''s.mp3'\r\n");
    }

    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // saved choice passes from one to the next.
    void init() { QFile::remove(m_program.filePath(QStringLiteral("settings.ini"))); }

    void joinSucceedsAndEnds()
    {
        // No test makes the folder "out"; the program has to create it for the join to succeed.
        const QString output = m_work.filePath(QStringLiteral("out/joined.mp3"));
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.errors.contains(QStringLiteral("Processing %1...").arg(m_list)));
        const AudioFixtures::Probe p = AudioFixtures::probe(output);
        QCOMPARE(p.codec, QStringLiteral("mp3"));
        // The two sources last 1.0 and 2.0 seconds. The margin of 0.1 leaves room for the padding
        // that MP3 frames add.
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
        // trimmed() drops the closing line break, so this looks at the last word printed.
        QVERIFY2(r.errors.trimmed().endsWith(QLatin1String("Error")), qPrintable(r.errors));
        QVERIFY(!QFile::exists(output));
    }

    void keywordsInsidePathsAreText()
    {
        // Here the keyword stands between blanks inside a single argument. A program that glued
        // its arguments together and then searched for " -output " would cut the path in two.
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
        // The arguments "made/new" and "folder/mix.mp3" become one path with a single blank
        // between them, below the working folder.
        QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("made/new folder/mix.mp3"))));
        // The program's own folder is the other place a relative path could have been resolved
        // against.
        QVERIFY(!QFile::exists(m_program.filePath(QStringLiteral("made"))));
    }

    void settingsChooseTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("codec");
        // An empty value means that no settings.ini is written at all, and init() has removed any
        // earlier one.
        QTest::newRow("defaults: stream copy") << QByteArray() << QStringLiteral("mp3");
        // This file opens with a UTF-8 byte order mark and has CRLF line ends, while the next row
        // has neither; the section must be found in both.
        QTest::newRow("re-encode to FLAC")
            << QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\nOutputFormat=FLAC\r\n")
            << QStringLiteral("flac");
        QTest::newRow("re-encode to WAV")
            << QByteArray("[Settings]\nReencode=ON\nOutputFormat=WAV\n") << QStringLiteral("pcm_s16le");
        // The value is compared with its case. "on" leaves re-encoding off, so the sources are
        // copied and the output holds MP3, not the MP2 named beside it.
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
        // The first and last rows both expect mp3 and so share the name encoded-mp3.mka: in a full
        // run the last one joins over a file that is already there.
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(AudioFixtures::probe(output).codec, codec);
    }

    void mixedSourcesFromTheCommandLine()
    {
        const QString mixed = m_work.filePath(QStringLiteral("lists/mixed.txt"));
        // Relative to the list's folder, as FFmpeg reads it.
        writeAll(mixed, "file '../my sources/one.mp3'\nfile '../my sources/low.wav'\n");

        const QString copied = m_work.filePath(QStringLiteral("copied.mp3"));
        // With no settings.ini the join is a stream copy, which needs sources that agree in codec
        // and sample rate. It has to be refused with the differences spelled out, each as the
        // value of the named file followed by that of the first.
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

        // The same list, now re-encoded, is accepted: encoding brings the sources to one format.
        // The expected length is 1.0 + 1.5 = 2.5 seconds.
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
        // A shell reports a program ended by a signal as 128 plus the signal's number, and the
        // program is to exit with the same: SIGINT is 2, giving 130, SIGTERM 15 gives 143 and
        // SIGHUP 1 gives 129.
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
        // The pid of an earlier row must not be taken for this one's, since the wait below ends as
        // soon as the file has contents.
        QFile::remove(pidFile);
        // What a join killed outright (-9) leaves behind cannot be helped; it must not count for the next.
        for (const QString& part :
             QDir(m_work.path()).entryList({QStringLiteral(".signalled.mp3.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(m_work.filePath(part));
        // The stub writes its partial output before its pid, so once the pid can be read there is
        // something for the program to clean up. $$ is the shell's own pid and exec keeps it, so
        // the pid in the file is that of the sleeping process the program has to stop.
        FfmpegStub::install(m_program.path(), "printf partial > \"$out\"\necho $$ > '" +
                                                  QFile::encodeName(pidFile) + "'\nexec sleep 60\n");
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard removes the
        // stub on that way out too, so that later tests find the real FFmpeg.
        const auto removeStub = qScopeGuard([this] { FfmpegStub::remove(m_program.path()); });
        const QString output = m_work.filePath(QStringLiteral("signalled.mp3"));
        QProcess process;
        XvfbServer server;
        QProcessEnvironment env;
        QVERIFY2(environmentFor(display, server, &env), qPrintable(server.errorString()));
        process.setProcessEnvironment(env);
        process.start(program(), {QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        // Waits for contents and not just for the file, because the shell creates the file before
        // echo has written the pid into it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const pid_t ffmpeg = pid_t(readAll(pidFile).trimmed().toInt());
        // A pid that cannot be read becomes 0, and kill() with 0 addresses the test's own process
        // group, so the check at the end would ask about the wrong processes.
        QVERIFY(ffmpeg > 0);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        // For the signals that can be caught the program must end by itself and clear away its
        // hidden partial file. SIGKILL cannot be caught, so that row expects a crash exit and asks
        // nothing about the partial file.
        if (exitCode >= 0) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), exitCode);
            QVERIFY(QDir(m_work.path())
                        .entryList({QStringLiteral(".signalled.mp3.*")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        }
        // Holds for every row: the partial data goes under a hidden name, so nothing may appear
        // under the output's own.
        QVERIFY(!QFile::exists(output));
        // FFmpeg is gone too (reaped, or a zombie on its way out).
        QTRY_VERIFY(::kill(ffmpeg, 0) != 0 ||
                    readAll(QStringLiteral("/proc/%1/stat").arg(ffmpeg)).contains(") Z "));
    }

    // A signal ends the program even while FFmpeg's libraries are in a call that nothing interrupts: here an
    // open() of a source whose opening the test holds back, by the reading of the sources or by the
    // re-encode's decoding. The program is gone while the test still holds the file: nothing waited for the
    // thread in open(). The output is as it was, nothing is left beside it, and the encoder is gone.
    void signalsDoNotWaitForTheLibraries_data()
    {
        QTest::addColumn<bool>("decoding"); // held at the decoding rather than at the reading
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("signal");
        QTest::newRow("reading, Ctrl+C") << false << false << int(SIGINT);
        QTest::newRow("decoding, Ctrl+C") << true << false << int(SIGINT);
        QTest::newRow("decoding, kill, with a window") << true << true << int(SIGTERM);
    }

    void signalsDoNotWaitForTheLibraries()
    {
        QFETCH(bool, decoding);
        QFETCH(bool, display);
        QFETCH(int, signal);
        // A fresh folder for each row, the XXXXXX replaced with a unique ending, so that the files
        // counted at the end are this row's alone.
        QTemporaryDir folder(m_work.filePath(QStringLiteral("held XXXXXX")));
        // The held file comes after one long enough that the encoder is busy when the decoding reaches it.
        const QString first = folder.filePath(QStringLiteral("long.wav"));
        const QString held = folder.filePath(QStringLiteral("held.wav"));
        AudioFixtures::makeTone(first, 60.0);
        AudioFixtures::makeTone(held, 1.0);
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        writeAll(list, "file 'long.wav'\nfile 'held.wav'\n");
        writeAll(m_program.filePath(QStringLiteral("settings.ini")),
                 "[Settings]\nReencode=ON\nOutputFormat=MP3\n");
        const QString output = folder.filePath(QStringLiteral("stopped.mp3"));
        // With a file already in place, the end of the test can tell an untouched output from one
        // that was replaced or removed.
        writeAll(output, "the user's own file");

        XvfbServer server;
        QProcessEnvironment env;
        QVERIFY2(environmentFor(display, server, &env), qPrintable(server.errorString()));
        // Taken after the file has been written and before the program starts, so that the
        // program's first opening of it is already held back.
        LeasedFile lease(held);
        QVERIFY(lease.isHeld());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), {QStringLiteral("-input"), list, QStringLiteral("-output"), output});
        // The first opening held back is the one that reads the sources. The rows for reading send
        // their signal at this point.
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        if (decoding) {
            // Letting that one opening through lets the reading finish, and the next time the file
            // is waited for it is the decoding that wants it.
            QVERIFY(lease.letOneOpeningThrough(30000));
            QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 60000);
            // The encoder's command line names a hidden file beside the output. Seeing it run now
            // is what gives its absence after the signal a meaning.
            QVERIFY(anyProcessNames(folder.filePath(QStringLiteral(".stopped.mp3."))));
        }
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        // Had the test let go of the file before this, the program could have ended because its
        // open() returned.
        QVERIFY(lease.isHeld());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // For example 128 + 15 = 143 for SIGTERM.
        QCOMPARE(process.exitCode(), 128 + signal);
        QCOMPARE(readAll(output), QByteArray("the user's own file"));
        // The four are long.wav, held.wav, list.txt and stopped.mp3. Hidden files are listed too,
        // so a partial file left behind would make five.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
        // Tried repeatedly, since the encoder may take a moment to disappear after the program
        // itself has gone.
        QTRY_VERIFY(!anyProcessNames(folder.filePath(QStringLiteral(".stopped.mp3."))));
    }

    // An output named as one of the sources, however spelled, is refused and the source left whole.
    void theOutputCannotBeASource()
    {
        // The list spells this file without the detour through "lists/..", so comparing the two
        // paths as text would not show that they are the same file.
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
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--louder"), source} << 2 << QString()
                                        << QStringLiteral("Unknown option --louder.");
        // Without a display no window can open, so a call that would need one is answered with the
        // usage on standard error and exit code 2.
        QTest::newRow("no display, no arguments") << QStringList() << 2 << QString() << usage;
        QTest::newRow("no display, the list form") << QStringList{source} << 2 << QString() << usage;
        QTest::newRow("a format there is not")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x.mp3"), QStringLiteral("--format"),
                           QStringLiteral("mp4"), source}
            << 2 << QString() << QStringLiteral("--format mp4");
        QTest::newRow("both --copy and --reencode")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x.mp3"), QStringLiteral("--copy"),
                           QStringLiteral("--reencode"), source}
            << 2 << QString() << QStringLiteral("--reencode and --copy cannot be given together.");
        // Each of these used to join, into a file other than the one asked for or in a way it cannot hold.
        QTest::newRow("a format the extension contradicts")
            << QStringList{QStringLiteral("--format"), QStringLiteral("WAV"), QStringLiteral("--output"),
                           QStringLiteral("x.mp3"), source}
            << 2 << QString() << QStringLiteral("--format WAV does not agree");
        QTest::newRow("no extension and no --format")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x"), QStringLiteral("--reencode"),
                           source}
            << 2 << QString() << QStringLiteral("--output x has no extension to tell the format");
        QTest::newRow("an extension no format has, and no --format")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x.xyz"), source} << 2 << QString()
            << QStringLiteral("no format has the extension .xyz");
        QTest::newRow("an audiobook's name for another format")
            << QStringList{QStringLiteral("--output"), QStringLiteral("w.m4b"), QStringLiteral("--format"),
                           QStringLiteral("MP3"), source}
            << 2 << QString()
            << QStringLiteral("--format MP3 does not agree with the output's extension .m4b");
        QTest::newRow("--output twice")
            << QStringList{QStringLiteral("--output"), QStringLiteral("y.mp3"), QStringLiteral("--output"),
                           QStringLiteral("x.mp3"), source}
            << 2 << QString() << QStringLiteral("--output is given twice");
        // After -- the words are sources, even those that look like the paired form. "-input" is
        // looked for as a file and is missing, which ends with 1 and not with the 2 of a mistake
        // of use.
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
        const Run r = runBesideSavedChoices(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.settings, QString());
        // A text that ends in a line break is the whole of standard output, as for the version.
        // Other texts need only occur in it, as the usage does within the help.
        if (printed.endsWith(QLatin1Char('\n')))
            QCOMPARE(r.output, printed);
        else
            QVERIFY2(r.output.contains(printed), qPrintable(r.output));
        if (complained.isEmpty())
            QCOMPARE(r.errors, QString());
        else
            QVERIFY2(r.errors.contains(complained), qPrintable(r.errors));
        // A mistake of use is one line, naming it, which a script's log shows whole.
        if (exitCode == 2 && !complained.contains(QLatin1String("SOURCE..."))) {
            QCOMPARE(r.errors.count(QLatin1Char('\n')), 1);
            QVERIFY2(r.errors.startsWith(QLatin1String("chainwave-studio: ")), qPrintable(r.errors));
        }
        // These are the output names the rows use. They are relative, so a join made by mistake
        // would have put its file in m_work.
        for (const char* name : {"x", "x.mp3", "y.mp3", "x.xyz", "w.m4b"})
            QVERIFY2(!QFile::exists(m_work.filePath(QLatin1String(name))), name);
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
        // The stub would fail if it were called, but what counts is that FfmpegStub::runs() finds
        // it was not called at all.
        FfmpegStub::install(m_program.path(), "exit 1\n");
        const auto removeStub = qScopeGuard([this] { FfmpegStub::remove(m_program.path()); });
        const Run r =
            run(paired ? QStringList{QStringLiteral("-input"), m_list, QStringLiteral("-output"), folder}
                       : QStringList{QStringLiteral("--reencode"), QStringLiteral("--format"),
                                     QStringLiteral("MP3"), QStringLiteral("--output"), folder,
                                     m_work.filePath(QStringLiteral("my sources/one.mp3"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(folder + QLatin1String(" is a folder")), qPrintable(r.errors));
        QCOMPARE(FfmpegStub::runs(m_program.path()), 0);
        // Hidden entries are listed too, so a partial file put into the folder would show.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kept.txt")});
        QCOMPARE(readAll(folder + QLatin1String("/kept.txt")), QByteArray("mine"));
    }

    // The form for scripts: sources and folders joined with no window, by the options and the output's name
    // alone, beside saved choices that say otherwise (re-encode to WAV, no chapters).
    void joinsForScripts_data()
    {
        QTest::addColumn<QStringList>("options"); // and further sources, before the folder and one.mp3
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("codec"); // of the output; empty: no output
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<QString>("method"); // what the join says it chose: "copy", "re-encode" or nothing
        QTest::addColumn<QString>("said");   // on standard error besides; empty: nothing else
        const QString lowWav = m_work.filePath(QStringLiteral("my sources/low.wav"));
        // A copy of MP3 files says once what it adds at the joins.
        const QString silence = QStringLiteral("Stream copy adds about ");
        // The folder's two tracks and one.mp3 make 2 + 1 + 1 = 4 seconds and three chapters, one
        // for each file. The saved choices of savedOtherwise() would have given a WAV file without
        // chapters.
        QTest::newRow("a copy where the sources allow it, chapters by default")
            << QStringList() << "joined.mp3" << 0 << "mp3" << 4.0 << 3 << "copy" << silence;
        QTest::newRow("a re-encode where they do not, saying why; .m4b is M4B")
            << QStringList() << "book.m4b" << 0 << "aac" << 4.0 << 3 << "re-encode"
            << QStringLiteral("M4B cannot hold MP3 audio");
        // The further source comes first on the command line, so low.wav is the file the others
        // are measured against. It adds 1.5 seconds and a chapter, giving 5.5 and four.
        QTest::newRow("sources that differ are re-encoded, saying how they differ")
            << QStringList{lowWav} << "mixed.mp3" << 0 << "mp3" << 5.5 << 4 << "re-encode"
            << QStringLiteral("differs from low.wav in codec");
        // The extension .part belongs to no format, so --format decides alone and nothing
        // contradicts it. Its value is accepted in lower case.
        QTest::newRow("--format over an extension no format has; a lossless format is encoded")
            << QStringList{QStringLiteral("--format"), QStringLiteral("flac")} << "album.part" << 0 << "flac"
            << 4.0 << 3 << "re-encode" << QStringLiteral("FLAC files are always encoded");
        QTest::newRow("--no-chapters") << QStringList{QStringLiteral("--no-chapters")} << "plain.mp3" << 0
                                       << "mp3" << 4.0 << 0 << "copy" << silence;
        QTest::newRow("--reencode asked for is not announced")
            << QStringList{QStringLiteral("--reencode")} << "encoded.ogg" << 0 << "vorbis" << 4.0 << 3
            << QString() << QString();
        QTest::newRow("--copy asked for is not announced")
            << QStringList{QStringLiteral("--copy"), QStringLiteral("--chapters")} << "copied.mp3" << 0
            << "mp3" << 4.0 << 3 << QString() << silence;
        QTest::newRow("--copy into a lossless format says it encodes")
            << QStringList{QStringLiteral("--copy"), QStringLiteral("--format=WAV")} << "copied.wav" << 0
            << "pcm_s16le" << 4.0 << 0 << "re-encode" << QStringLiteral("WAV files are always encoded");
        // Even loudness re-encodes, asked for, and says what it did.
        QTest::newRow("--loudness") << QStringList{QStringLiteral("--loudness"), QStringLiteral("-16")}
                                    << "levelled.mp3" << 0 << "mp3" << 4.0 << 3 << QString()
                                    << QStringLiteral("chainwave-studio: Levelled 3 files to \u221216 LUFS");
        QTest::newRow("a copy that cannot be made names the option")
            << QStringList{QStringLiteral("--copy")} << "refused.ogg" << 1 << QString() << 0.0 << 0
            << QString() << QStringLiteral("Use --reencode");
    }

    void joinsForScripts()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, outputName);
        QFETCH(int, exitCode);
        QFETCH(QString, codec);
        QFETCH(double, seconds);
        QFETCH(int, chapters);
        QFETCH(QString, method);
        QFETCH(QString, said);
        const QString output = m_work.filePath(QStringLiteral("script/") + outputName);
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));
        // A folder (its two files, in natural order) and a file.
        const QString album = m_work.filePath(QStringLiteral("album"));
        // Made by the first row that runs and shared by the rest. "track 9" comes before "track
        // 10" in natural order, while a plain comparison of the text would turn them round.
        if (!QFileInfo::exists(album)) {
            QDir().mkpath(album);
            QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("my sources/one.mp3")),
                                album + QLatin1String("/track 10.mp3")));
            QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("my sources/two's.mp3")),
                                album + QLatin1String("/track 9.mp3")));
        }
        // A row's options may end with a further source, which then stands before -- and comes
        // ahead of the folder in the join.
        const Run r = runBesideSavedChoices(
            QStringList{QStringLiteral("--output"), output} + options +
            QStringList{QStringLiteral("--"), album, m_work.filePath(QStringLiteral("my sources/one.mp3"))});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.settings, QString());
        // Standard error is no terminal: no progress lines, only what the join chose and what it says.
        QStringList lines = r.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString copyLine = QStringLiteral("chainwave-studio: Joining without re-encoding.");
        const QString reencodeLine = QStringLiteral("chainwave-studio: Re-encoding: ");
        if (method == QLatin1String("copy"))
            QCOMPARE(lines.takeFirst(), copyLine);
        else if (method == QLatin1String("re-encode"))
            // The reason, without the advice a refusal gives.
            QVERIFY2(lines.value(0).startsWith(reencodeLine) && !lines.value(0).contains(QLatin1String("--")),
                     qPrintable(r.errors));
        else
            QVERIFY2(!r.errors.contains(copyLine) && !r.errors.contains(reencodeLine), qPrintable(r.errors));
        if (said.isEmpty())
            QVERIFY2(lines.isEmpty(), qPrintable(r.errors));
        else
            QVERIFY2(lines.join(QLatin1Char('\n')).contains(said), qPrintable(r.errors));
        if (codec.isEmpty()) {
            QVERIFY(!QFile::exists(output));
        } else {
            const AudioFixtures::Probe p = AudioFixtures::probe(output);
            QCOMPARE(p.codec, codec);
            // The padding of MP3 frames at the joins lengthens a copy a little, hence a margin of
            // 0.15 seconds.
            QVERIFY2(qAbs(p.duration - seconds) < 0.15, qPrintable(QString::number(p.duration)));
            QCOMPARE(chaptersIn(output), chapters);
        }
    }

    // The paired form keeps the saved choices, but a saved format that the output's extension contradicts is
    // refused, in words, before FFmpeg runs, where the files would be encoded into it. A copy keeps the
    // sources' audio, so for a copy the saved format does not count.
    void thePairedFormChecksTheSavedFormat_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QString>("refusal"); // empty: it joins
        QTest::addColumn<QString>("codec");
        QTest::newRow("encoding to M4A into .mp3")
            << QByteArray("[Settings]\nReencode=ON\nOutputFormat=M4A\n") << "paired.mp3"
            << QStringLiteral(
                   "would be written as M4A, the format last chosen in the window, but its extension "
                   ".mp3 is MP3's. Choose MP3 in the window, or name the output .m4a.")
            << QString();
        // Re-encoding is not switched on here, yet a lossless format is encoded in any case, so
        // the saved FLAC counts and contradicts .wav.
        QTest::newRow("a lossless format is encoded with the box clear")
            << QByteArray("[Settings]\nOutputFormat=FLAC\n") << "paired.wav"
            << QStringLiteral("would be written as FLAC") << QString();
        QTest::newRow("a copy into .mp3 whatever format was saved")
            << QByteArray("[Settings]\nOutputFormat=M4A\n") << "copied.mp3" << QString() << "mp3";
        QTest::newRow("an audiobook's extension is M4B's")
            << QByteArray("[Settings]\nReencode=ON\nOutputFormat=M4A\n") << "book.m4b"
            << QStringLiteral(
                   "would be written as M4A, the format last chosen in the window, but its extension "
                   ".m4b is M4B's. Choose M4B in the window, or name the output .m4a.")
            << QString();
        QTest::newRow("an audiobook encoded as saved")
            << QByteArray("[Settings]\nReencode=ON\nOutputFormat=M4B\n") << "book.m4b" << QString() << "aac";
    }

    void thePairedFormChecksTheSavedFormat()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, outputName);
        QFETCH(QString, refusal);
        QFETCH(QString, codec);
        writeAll(settingsFile(), settings);
        // The stub is for refusals alone, where it shows that FFmpeg was not run. The rows that
        // join need the real one.
        if (!refusal.isEmpty())
            FfmpegStub::install(m_program.path(), "exit 1\n");
        const auto removeStub = qScopeGuard([this] { FfmpegStub::remove(m_program.path()); });
        const QString output = m_work.filePath(QStringLiteral("paired/") + outputName);
        const Run r = run({QStringLiteral("-input"), m_list, QStringLiteral("-output"), output});
        if (refusal.isEmpty()) {
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(AudioFixtures::probe(output).codec, codec);
            return;
        }
        QCOMPARE(r.exitCode, 1);
        // The message opens its sentence with the output's full path, followed by a blank and the
        // words of the row.
        QVERIFY2(r.errors.contains(output + QLatin1Char(' ') + refusal), qPrintable(r.errors));
        QCOMPARE(FfmpegStub::runs(m_program.path()), 0);
        QVERIFY(!QFile::exists(output));
    }

    // The audiobook options from a script: the quality given (never the window's saved one, "Bitrate.M4B",
    // "Mono.M4B"), chapter names from a file, and a file of names that does not name each source as a
    // mistake of use, found once the sources are listed.
    void audiobookOptions_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("quality"); // options
        QTest::addColumn<QStringList>("names");   // the lines of the --chapter-names file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("channels");
        // The parts are stereo, so a single channel in the output can come only from --mono.
        QTest::newRow("the quality given")
            << QByteArray("[Settings]\nBitrate.M4B=320\n")
            << QStringList{QStringLiteral("--bitrate"), QStringLiteral("64k"), QStringLiteral("--mono")}
            << QStringList{QStringLiteral("One"), QStringLiteral("Two")} << 0 << 1;
        // The saved settings ask for mono, and two channels show that they were not followed. The
        // empty last entry makes the names file end in a line break, which must not count as a
        // third name.
        QTest::newRow("the saved quality is the window's alone")
            << QByteArray("[Settings]\nBitrate.M4B=64\nMono.M4B=ON\n") << QStringList()
            << QStringList{QStringLiteral("One"), QStringLiteral("Two"), QString()} << 0 << 2;
        // One name for two parts. The channel count is not looked at, since the test returns after
        // checking the refusal.
        QTest::newRow("a name too few")
            << QByteArray() << QStringList() << QStringList{QStringLiteral("One")} << 2 << 0;
    }

    void audiobookOptions()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, quality);
        QFETCH(QStringList, names);
        QFETCH(int, exitCode);
        QFETCH(int, channels);
        const QString settingsFile = m_program.filePath(QStringLiteral("settings.ini"));
        writeAll(settingsFile, settings);
        const QString namesFile = m_work.filePath(QStringLiteral("names.txt"));
        writeAll(namesFile, names.join(QLatin1Char('\n')).toUtf8());
        // Named after the row, so that each row has an output of its own and the refused one can
        // be checked for leaving none.
        const QString output = m_work.filePath(
            QStringLiteral("audiobook/%1.m4b").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(QFileInfo(output).absolutePath()));
        // Two stereo parts.
        QStringList parts;
        // The parts go into the folder made just above and are kept for the rows that follow.
        for (const char* name : {"audiobook/part 1.mp3", "audiobook/part 2.mp3"}) {
            parts << m_work.filePath(QLatin1String(name));
            if (!QFile::exists(parts.last()))
                AudioFixtures::makeTone(parts.last(), 1.0,
                                        {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2);
        }
        const Run r = run(QStringList{QStringLiteral("--output"), output, QStringLiteral("--reencode"),
                                      QStringLiteral("--chapter-names"), namesFile, QStringLiteral("--title"),
                                      QStringLiteral("The Book")} +
                          quality + parts);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY2(r.errors.contains(QStringLiteral("--chapter-names")), qPrintable(r.errors));
            QVERIFY(!QFile::exists(output));
            return;
        }
        QCOMPARE(AudioFixtures::probe(output).channels, channels);
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("chapter_tags=title:format_tags=title"), QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"), output});
        QVERIFY(probe.waitForFinished(60000));
        // ffprobe prints the chapters' titles in order and then the file's own. With p=0 the
        // section names are left out, so each line is a bare title.
        QCOMPARE(
            QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("The Book")}));
        // Neither the quality used nor the names may have been saved over the window's choices.
        QCOMPARE(readAll(settingsFile), settings);
    }

    void withADisplayASuccessfulJoinClosesTheWindow()
    {
        XvfbServer server;
        QProcessEnvironment env;
        QVERIFY2(environmentFor(true, server, &env), qPrintable(server.errorString()));
        const QString output = m_work.filePath(QStringLiteral("with display.mp3"));
        // Calls runWith() because run() would take the display away again. The exit code also
        // shows that the window closed: a program left open would be killed at the time limit and
        // answer -1.
        const Run r = runWith(env, {QStringLiteral("-input"), m_list, QStringLiteral("-output"), output}, {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(output));
    }
};

// The test runs on a QCoreApplication and needs no display itself; a display is started just for
// the programs that are to show a window. The moc file is included below because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
