/*
 * Drives JoinJob through JoinHarness with scripted dialog answers, then checks the outcome, the
 * prompts shown, the number of FFmpeg runs and the files left behind. Most tests put a small shell
 * script in FFmpeg's place to choose exactly how it behaves; the low-rate and cancel tests use the
 * real program. The two MP3 files from initTestCase are shared by the tests, and so is their
 * folder, so outputs get names of their own and must not replace a source. Each test has a fresh
 * harness, with its own data folder, prompts and call count.
 */
#include "AudioFixtures.h"
#include "ChildProcesses.h"
#include "ConcatList.h"
#include "JoinHarness.h"
#include "LeasedFile.h"
#include "OutputFormatByName.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <unistd.h>

using namespace TestFiles;

namespace {

// Sets PATH for the life of the object.
class ScopedPath final
{
public:
    explicit ScopedPath(const QByteArray& path)
        : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", path);
    }
    // Also runs when a failed QVERIFY or QCOMPARE returns early from the test, so later tests can
    // find FFmpeg again.
    ~ScopedPath() { qputenv("PATH", m_old); }
    // A copy would restore the old PATH at its own end, while the first object is still meant to
    // be in force.
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray m_old;
};

} // namespace

// Every way a join can fail, and what must be left behind: never a broken output, never the list file.
class TestJoinJob final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_sources;
    QTemporaryDir m_open; // a folder anyone may write into
    QStringList m_mp3;    // two real MP3 files

    // Only builds the path; the file need not exist, which the rows with missing sources rely on.
    QString source(const QString& name) const { return m_sources.filePath(name); }

private slots:
    void initTestCase()
    {
        m_mp3 = {source(QStringLiteral("a.mp3")), source(QStringLiteral("b.mp3"))};
        for (const QString& path : m_mp3)
            AudioFixtures::makeTone(path, 1.0, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        // QTemporaryDir creates its folder for the owner alone. Tests that drop their privileges
        // act as another user, so the rights for others have to be added.
        QVERIFY(QFile::setPermissions(m_open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::WriteOther |
                                                         QFile::ExeOther));
        // Readable for the unprivileged moments of some tests.
        QVERIFY(QFile::setPermissions(m_sources.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::ExeOther));
    }

    void emptyListAsksForFiles()
    {
        JoinHarness h;
        // False means that no join was started. The path is an answer for a save dialog that must
        // not appear.
        QVERIFY(!h.run({}, {}, QStringLiteral("/never/used")));
        const auto shown = h.prompts.shown;
        // Prompts of every kind are recorded in this list, so a size of 1 also proves that no save
        // dialog was opened.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, QStringLiteral("message"));
        QCOMPARE(shown[0].caption, QStringLiteral("WARNING"));
        QCOMPARE(shown[0].text, QStringLiteral("Please add files!"));
        QCOMPARE(shown[0].icon, Prompts::Icon::Warning);
    }

    void cancelledSaveDialogChangesNothing()
    {
        JoinHarness h;
        h.installStubFfmpeg("exit 0\n");
        QSignalSpy busy(&h.job, &JoinJob::busyChanged);
        // A null save name stands for a dialog that the user cancelled.
        QVERIFY(!h.run(m_mp3, {false, outputFormat("WAV")}, QString()));
        QCOMPARE(h.prompts.ofKind(QStringLiteral("save")).constFirst().request.toString(),
                 QStringLiteral("output.wav"));
        // The job must not become busy before a name has been chosen, not even briefly, so the
        // signal may not have been emitted at all.
        QVERIFY(busy.isEmpty());
        QCOMPARE(h.stubCalls(), 0);
        QVERIFY(h.leftInData().isEmpty());
    }

    void refusedBeforeAnythingRuns_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<QString>("message");

        const QString a = source(QStringLiteral("a.mp3"));
        // The name "a" becomes a.mp3 once the extension is added, so the comparison must use the
        // completed name. The clash is with the second source, which a check of the first alone
        // would miss.
        QTest::newRow("same file") << QStringList{m_mp3[1], a} << source(QStringLiteral("a"))
                                   << QStringLiteral("Output file cannot be the same as input file!");
        // This name already ends in .mp3 and must not get the extension twice, or it would no
        // longer match the source.
        QTest::newRow("same file through ./")
            << QStringList{a} << m_sources.path() + QLatin1String("/./a.mp3")
            << QStringLiteral("Output file cannot be the same as input file!");
        QTest::newRow("same file through ..")
            << QStringList{a} << m_sources.path() + QLatin1String("/sub/../a")
            << QStringLiteral("Output file cannot be the same as input file!");
        // Here the source is a symbolic link and the output is its target: the paths differ until
        // the link is resolved.
        QTest::newRow("same file through a link")
            << QStringList{source(QStringLiteral("link.mp3"))} << a
            << QStringLiteral("Output file cannot be the same as input file!");
        // A hard link has no target to resolve. Both names are equally real, so only the identity
        // of the file itself shows that they are the same.
        QTest::newRow("same file through a hard link")
            << QStringList{source(QStringLiteral("hard.mp3"))} << a
            << QStringLiteral("Output file cannot be the same as input file!");
        QTest::newRow("missing source")
            << QStringList{a, source(QStringLiteral("gone.mp3"))} << source(QStringLiteral("out"))
            << source(QStringLiteral("gone.mp3"));
        QTest::newRow("folder as source")
            << QStringList{m_sources.path()} << source(QStringLiteral("out")) << m_sources.path();
        // The file with this name really is created by the test, so the refusal comes from the
        // line break and not from a missing source.
        QTest::newRow("line break in a path")
            << QStringList{a, source(QStringLiteral("two\nlines.mp3"))} << source(QStringLiteral("out"))
            << QStringLiteral("line break");
    }

    void refusedBeforeAnythingRuns()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, saveAs);
        QFETCH(QString, message);
        // The kernel resolves "sub/.." only if sub exists. This setup runs again for each row, so
        // every step has to cope with what an earlier row left.
        QDir().mkpath(source(QStringLiteral("sub")));
        QFile::link(m_mp3[0], source(QStringLiteral("link.mp3")));
        // ::link() fails if the name is already there, so from the second row on the link is kept.
        // QFile::link() above fails in the same case, but its result is not checked.
        if (!QFile::exists(source(QStringLiteral("hard.mp3"))))
            QCOMPARE(::link(QFile::encodeName(m_mp3[0]).constData(),
                            QFile::encodeName(source(QStringLiteral("hard.mp3"))).constData()),
                     0);
        writeAll(source(QStringLiteral("two\nlines.mp3")), "x");

        JoinHarness h;
        h.installStubFfmpeg("exit 0\n");
        QSignalSpy status(&h.job, &JoinJob::statusText);
        JoinOutcome::Kind result{};
        // A refusal still counts as a run that ended, so run() is true and the reason is in the
        // outcome and the message.
        QVERIFY(h.run(sources, {false, outputFormat("MP3")}, saveAs, &result));
        QCOMPARE(result, JoinOutcome::Kind::Refused);

        const auto messages = h.prompts.ofKind(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("WARNING"));
        QVERIFY2(messages[0].text.contains(message), qPrintable(messages[0].text));
        QCOMPARE(h.stubCalls(), 0);
        QVERIFY(h.leftInData().isEmpty());
        QVERIFY(!h.job.isRunning());
        // The last status sent must be empty, so that no progress text stays on display after the
        // refusal.
        QCOMPARE(status.constLast().constFirst().toString(), QString());
        QCOMPARE(h.shell.beeps(), 0);
    }

    void differentCaseIsNotTheSameFile()
    {
        JoinHarness h;
        h.installStubFfmpeg("printf x > \"$out\"\n");
        JoinOutcome::Kind result{};
        QVERIFY(h.run({source(QStringLiteral("A.MP3"))}, {false, outputFormat("MP3")},
                      source(QStringLiteral("a")), &result));
        // The source does not exist, so the pre-flight stops it, but not as the same file.
        QVERIFY(
            !h.prompts.ofKind(QStringLiteral("message")).constFirst().text.contains(QLatin1String("same")));
    }

    void realFfmpegFailureShowsItsOutput()
    {
        // The MP2 encoder takes no 8 kHz audio: FFmpeg fails for real, after creating the output.
        JoinHarness h;
        const QString lowRate = source(QStringLiteral("low rate.wav"));
        // The last argument is the sample rate, 8000 Hz. The WAV file itself is valid, so the
        // failure comes from the encoder and not from reading the source.
        AudioFixtures::makeTone(lowRate, 1.0, {}, 8000);
        const QString output = source(QStringLiteral("failed.mp2"));
        JoinOutcome::Kind result{};
        QVERIFY(h.run({lowRate}, {true, outputFormat("MP2")}, output, &result));
        QCOMPARE(result, JoinOutcome::Kind::Failed);
        const auto errors = h.prompts.ofKind(QStringLiteral("details"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].caption, QStringLiteral("ERROR"));
        QVERIFY2(errors[0].details.contains(QLatin1String("mp2")), qPrintable(errors[0].details));
        QVERIFY(!QFile::exists(output));
        QVERIFY(h.leftInData().isEmpty());
        QCOMPARE(h.shell.beeps(), 1); // the job still ends as usual
    }

    void emptyOrPartialOutputIsRemoved_data()
    {
        QTest::addColumn<QByteArray>("stub");
        // Status 0 with an empty file: the exit status alone must not be taken as success.
        QTest::newRow("empty file, status 0") << QByteArray(": > \"$out\"\nexit 0\n");
        QTest::newRow("partial file, status 1")
            << QByteArray("printf partial > \"$out\"\necho 'Conversion failed!' >&2\nexit 1\n");
        // $$ is the script's own process, so it dies without an exit status, leaving its partial
        // output behind.
        QTest::newRow("killed by a signal") << QByteArray("printf partial > \"$out\"\nkill -9 $$\n");
    }

    void emptyOrPartialOutputIsRemoved()
    {
        QFETCH(QByteArray, stub);
        JoinHarness h;
        h.installStubFfmpeg(stub);
        const QString output = source(QStringLiteral("stubbed.mp3"));
        JoinOutcome::Kind result{};
        QVERIFY(h.run(m_mp3, {false, outputFormat("MP3")}, output, &result));
        QCOMPARE(result, JoinOutcome::Kind::Failed);
        // FFmpeg ran exactly once: the failure came from its run, not from the checks before it,
        // and it was not tried again.
        QCOMPARE(h.stubCalls(), 1);
        QVERIFY(!QFile::exists(output));
        QVERIFY(h.leftInData().isEmpty());
        QCOMPARE(h.prompts.ofKind(QStringLiteral("details")).size(), 1);
    }

    void untouchedExistingOutputIsKept()
    {
        JoinHarness h;
        // The script fails without touching "$out", so whatever is at the output path afterwards
        // is the job's doing.
        h.installStubFfmpeg("echo '[error] cannot open the list' >&2\nexit 1\n");
        const QString output = source(QStringLiteral("keep.mp3"));
        writeAll(output, "the user's own file");
        JoinOutcome::Kind result{};
        QVERIFY(h.run(m_mp3, {false, outputFormat("MP3")}, output, &result));
        QCOMPARE(result, JoinOutcome::Kind::Failed);
        QCOMPARE(readAll(output), QByteArray("the user's own file"));
        QVERIFY(h.prompts.ofKind(QStringLiteral("details"))
                    .constFirst()
                    .details.contains(QLatin1String("cannot open the list")));
    }

    void missingFfmpegIsSaidInPlainWords()
    {
        JoinHarness h;
        QTemporaryDir emptyPath;
        ScopedPath path(emptyPath.path().toUtf8());
        const QString output = source(QStringLiteral("nothing.mp3"));
        JoinOutcome::Kind result{};
        QVERIFY(h.run(m_mp3, {false, outputFormat("MP3")}, output, &result));
        QCOMPARE(result, JoinOutcome::Kind::Failed);
        const auto errors = h.prompts.ofKind(QStringLiteral("details"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].caption, QStringLiteral("ERROR"));
        QVERIFY(errors[0].text.contains(QLatin1String("FFmpeg was not found")));
        QVERIFY(errors[0].text.contains(QLatin1String("apt install ffmpeg")));
        // The message must also name the program folder, because an FFmpeg placed there would be
        // used.
        QVERIFY(errors[0].text.contains(h.program.path()));
        QVERIFY(!QFile::exists(output));
        QVERIFY(h.leftInData().isEmpty());
    }

    void unwritableListFileStopsTheJob()
    {
        JoinHarness h;
        h.installStubFfmpeg("printf x > \"$out\"\n");
        // Takes away the right to write into the data folder, where the list file would have to be
        // created.
        QVERIFY(QFile::setPermissions(h.data.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        JoinOutcome::Kind result{};
        bool ran = false;
        {
            // Root may write regardless of permission bits, so the join has to run as an ordinary
            // user for the folder to be really read-only. The block ends before the permissions
            // are changed back, which needs the original rights.
            TestEnvironment::Unprivileged asUser;
            // The output goes to the folder open to all users; otherwise an unwritable output
            // could be what stops the job, and not the list file. The result is kept in ran and
            // checked later, since a failed check here would leave the data folder read-only.
            ran = h.run(m_mp3, {false, outputFormat("MP3")}, m_open.filePath(QStringLiteral("never-written")),
                        &result);
        }
        QVERIFY(QFile::setPermissions(h.data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(ran);
        QCOMPARE(result, JoinOutcome::Kind::Failed);
        const auto messages = h.prompts.ofKind(QStringLiteral("details"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("ERROR"));
        QVERIFY(messages[0].text.contains(h.data.path()));
        QCOMPARE(h.stubCalls(), 0);
        // Hidden entries are included because a join first writes into a hidden file beside its
        // output.
        QVERIFY(QDir(m_open.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // A cancel is reported at once even while FFmpeg's libraries are in a call that nothing interrupts (here
    // the decoding's open() of a source whose opening the test holds back): the output stays as it was,
    // the temporary file and the data folder's files are gone, and so is the encoder.
    void cancelDoesNotWaitForTheLibraries()
    {
        JoinHarness h;
        const QString held = source(QStringLiteral("held.wav"));
        AudioFixtures::makeTone(held, 1.0);
        const QString output = source(QStringLiteral("kept.mp3"));
        writeAll(output, "the user's own file");
        QSignalSpy finished(&h.job, &JoinJob::finished);
        QSignalSpy status(&h.job, &JoinJob::statusText);
        LeasedFile lease(held);
        QVERIFY(lease.isHeld());
        // Queued before start(), which asks for the save name. The job is started directly because
        // h.run() returns only when the join has ended, and this test must act in the middle of
        // it.
        h.prompts.saveAnswers.enqueue(output);
        h.job.start({held}, {true, outputFormat("MP3")});
        // The reading of the sources opens it first; then the decoding.
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        // Lets the first opening, by the reading of the sources, pass; the next wait is then for
        // the decoding's own opening.
        QVERIFY(lease.letOneOpeningThrough(30000));
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        // The one child process is the encoder, already running while the decoding is stuck in
        // open().
        QCOMPARE(childProcesses().size(), 1);
        h.job.cancel();
        // The lease is not released until further down, so a job that waited for the decoding
        // could not finish within this time.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome::Kind>(), JoinOutcome::Kind::Cancelled);
        QCOMPARE(status.constLast().constFirst().toString(), QStringLiteral("Cancelled"));
        QVERIFY(lease.isWaitedFor()); // the decoding is still in open()
        // Looks for the temporary file by its hidden name beside the output. It is called once
        // right after the cancel and again after the decoding has been let go, when a late write
        // could have brought the file back.
        const auto besideOutput = [&] {
            return QDir(m_sources.path())
                .entryList({QStringLiteral(".kept.mp3.*")}, QDir::Files | QDir::Hidden);
        };
        QVERIFY(besideOutput().isEmpty());
        QCOMPARE(readAll(output), QByteArray("the user's own file"));
        QVERIFY(h.leftInData().isEmpty());
        // The encoder may outlive the report for a moment, so its end is polled for and not
        // required at once.
        QTRY_VERIFY(childProcesses().isEmpty());
        // Let go, the decoding sees the stop and closes the file; nothing more is reported or written.
        QVERIFY(lease.letOneOpeningThrough(30000));
        // Runs the event loop so that a second report, if one were queued, would be counted by the
        // next check.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QVERIFY(besideOutput().isEmpty());
        QCOMPARE(readAll(output), QByteArray("the user's own file"));
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty());
    }

    // The report shows FFmpeg's warnings and errors, as they were printed (bytes that are not UTF-8 one
    // character each), and nothing of its banner.
    void reportShowsOnlyWarningsAndErrors()
    {
        JoinHarness h;
        // The doubled backslashes leave \n and \351 for the shell's printf to interpret. Octal 351
        // is the byte 0xE9, which is not valid UTF-8 before a space and must therefore come out as
        // the single character U+00E9.
        h.installStubFfmpeg(
            "printf '[info] ffmpeg version 5.1\\n[info]   configuration: --enable-gpl\\n' >&2\n"
            "printf '[mp3 @ 0x1] [warning] bad \\351 byte\\n[error] it failed\\n' >&2\nexit 1\n");
        JoinOutcome::Kind result{};
        QVERIFY(h.run(m_mp3, {false, outputFormat("MP3")}, source(QStringLiteral("x")), &result));
        // The [info] lines are gone and the level tags are cut from the others, while the "[mp3 @
        // 0x1]" prefix, which tells where a message came from, stays. No line break is left at the
        // end.
        QCOMPARE(h.prompts.ofKind(QStringLiteral("details")).constFirst().details,
                 QStringLiteral("[mp3 @ 0x1] bad \u00e9 byte\nit failed"));
    }
};

// Creates an application without a GUI: the dialogs are answered by the harness, so no display is
// needed.
QTEST_GUILESS_MAIN(TestJoinJob)
#include "tst_joinjob.moc"
