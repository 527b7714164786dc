#include "AudioFixtures.h"
#include "ChildProcesses.h"
#include "FfmpegStub.h"
#include "JoinHarness.h"
#include "JoinRun.h"
#include "OutputFormatByName.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace TestFiles;

namespace {

// Every entry of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Links `original` under the name `link` (a second name for the same file, made in no time).
void hardLink(const QString& original, const QString& link)
{
    if (::link(QFile::encodeName(original).constData(), QFile::encodeName(link).constData()) != 0)
        qFatal("cannot link %s to %s", qPrintable(link), qPrintable(original));
}

QString realFfmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

} // namespace

// One join from paths to a file: nothing is reported, kept or renamed into place before the join is judged,
// and whatever ends it, nothing it wrote is left behind.
class TestJoinRun final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // The hidden files a join writes before its output is judged.
    static QStringList partsIn(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        AudioFixtures::makeTone(file(QStringLiteral("a.mp3")), 3.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(file(QStringLiteral("c.mp3")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(file(QStringLiteral("b.wav")), 3.0, {}, 22050);
    }

    void endings_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<bool>("outputThere");
        QTest::addColumn<bool>("ffmpegFails");
        QTest::addColumn<JoinOutcome::Kind>("kind");
        QTest::addColumn<double>("duration"); // of the output; -1: no output, 0: the old file untouched

        const QStringList alike{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")};
        const QStringList mixed{QStringLiteral("a.mp3"), QStringLiteral("b.wav")};
        using K = JoinOutcome::Kind;
        QTest::newRow("alike") << alike << false << false << false << K::Joined << 5.0;
        QTest::newRow("alike over an existing file") << alike << false << true << false << K::Joined << 5.0;
        QTest::newRow("copy of mixed files") << mixed << false << false << false << K::Refused << -1.0;
        QTest::newRow("copy of mixed files over an existing file")
            << mixed << false << true << false << K::Refused << 0.0;
        QTest::newRow("mixed files re-encoded over an existing file")
            << mixed << true << true << false << K::Joined << 6.0;
        QTest::newRow("FFmpeg fails over an existing file")
            << alike << false << true << true << K::Failed << 0.0;
        QTest::newRow("FFmpeg fails to re-encode") << mixed << true << true << true << K::Failed << 0.0;
    }

    void endings()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, reencode);
        QFETCH(bool, outputThere);
        QFETCH(bool, ffmpegFails);
        QFETCH(JoinOutcome::Kind, kind);
        QFETCH(double, duration);

        QTemporaryDir work;
        if (ffmpegFails)
            FfmpegStub::install(work.path(), "echo '[error] it went wrong' >&2\nexit 1\n");
        JoinRequest request;
        for (const QString& source : sources)
            request.sources.append(file(source));
        request.output = work.filePath(QStringLiteral("out.mp3"));
        request.options = {reencode, outputFormat("MP3")};
        request.listFolder = work.path();
        if (outputThere)
            writeAll(request.output, "mine");

        JoinRun join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QVERIFY(finished.wait(60000));

        const auto outcome = finished.constFirst().constFirst().value<JoinOutcome>();
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.log.contains(QLatin1String("it went wrong")), ffmpegFails);
        if (duration < 0)
            QVERIFY(!QFile::exists(request.output));
        else if (duration == 0)
            QCOMPARE(readAll(request.output), QByteArray("mine"));
        else
            QVERIFY2(qAbs(AudioFixtures::probe(request.output).duration - duration) < 0.1,
                     qPrintable(QString::number(AudioFixtures::probe(request.output).duration)));
        QVERIFY(partsIn(work.path()).isEmpty());
        QCOMPARE(QDir(work.path()).entryList({QStringLiteral("*-*.txt")}, QDir::Files).size(), 0);
    }

    // Copied, AAC files bring their priming and padding along (about 35 ms each beyond their durations): the
    // output is judged by where the packets end, and says how long it lasts.
    void aCopyOfManyShortAacFilesIsJudgedByItsPackets()
    {
        QTemporaryDir work;
        JoinRequest request;
        const QString first = work.filePath(QStringLiteral("part 0.m4a"));
        AudioFixtures::makeTone(first, 0.5, {QStringLiteral("-c:a"), QStringLiteral("aac")});
        request.sources.append(first);
        for (int i = 1; i < 40; ++i) {
            const QString path = work.filePath(QStringLiteral("part %1.m4a").arg(i));
            hardLink(first, path);
            request.sources.append(path);
        }
        request.output = work.filePath(QStringLiteral("book.m4b"));
        request.options = {false, outputFormat("M4A"), true};
        request.listFolder = work.path();
        JoinRun join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QVERIFY(finished.wait(120000));
        const auto outcome = finished.constFirst().constFirst().value<JoinOutcome>();
        QVERIFY2(outcome.kind == JoinOutcome::Kind::Joined, qPrintable(outcome.message));
        const double said = AudioFixtures::probe(request.output).duration;
        QVERIFY2(said > 20.5, qPrintable(QString::number(said)));
        QProcess decode;
        decode.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), request.output,
                      QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                      QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"),
                      QStringLiteral("-")});
        QVERIFY(decode.waitForFinished(60000));
        const double decoded = double(decode.readAllStandardOutput().size()) / 2 / 44100;
        QVERIFY2(qAbs(said - decoded) < 0.1, qPrintable(QStringLiteral("%1 / %2").arg(said).arg(decoded)));
    }

    void anFfmpegThatSaysNothingStillHasTheFilesRead()
    {
        // An empty file stands where FFmpeg should be: it cannot run, or runs as an empty script, and in
        // either case FFmpeg never speaks. The reading must not wait for it for ever.
        QTemporaryDir work;
        const QString broken = work.filePath(QStringLiteral("ffmpeg"));
        writeAll(broken, QByteArray());
        QFile::setPermissions(broken, QFile::permissions(broken) | QFile::ExeOwner);
        JoinRequest request;
        request.sources = {file(QStringLiteral("a.mp3")), file(QStringLiteral("c.mp3"))};
        request.output = work.filePath(QStringLiteral("out.mp3"));
        request.listFolder = work.path();
        JoinRun join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome>().kind, JoinOutcome::Kind::Failed);
        QVERIFY(!QFile::exists(request.output));
    }

    // Cancelled in each stage, as the window cancels it: the join ends as cancelled, the output is as it was,
    // and nothing the join wrote (its hidden files beside the output, its list and tags files in the data
    // folder) nor any process it started is left.
    //
    // Each stage is pinned before the cancel. The sources' reading ends only through the event loop, so a
    // cancel right after the start finds the join reading them. In the other stages a stand-in FFmpeg
    // writes part of its output and then waits on a FIFO that the test opens for writing only once the
    // stand-in has opened it: the join is then in that stage, with FFmpeg running, until the test lets go.
    void cancelInEachStage_data()
    {
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<QByteArray>("stub");  // what FFmpeg does, after recording its run
        QTest::addColumn<int>("runs");         // how many FFmpeg runs the stage has started
        QTest::addColumn<qint64>("written");   // what the waiting FFmpeg has written to its output
        QTest::addColumn<bool>("outputThere"); // an earlier output, which must stay as it was

        const QByteArray wait = "read -r line < \"$(dirname \"$0\")/go\"\n";
        // The encoder reads its standard input, the samples: 64 KiB of them, kept as its output.
        const QByteArray encoderWaits = "head -c 65536 > \"$out\"\n" + wait;
        const QByteArray copyWaits = "printf partial > \"$out\"\n" + wait;
        // The real FFmpeg encodes; only the pass that adds the chapters waits.
        const QByteArray chapterPassWaits = "case \" $* \" in *' pipe:0 '*) exec '" +
                                            QFile::encodeName(realFfmpeg()) + "' \"$@\" ;; esac\n" +
                                            copyWaits;

        QTest::newRow("reading the sources") << false << QByteArray("exit 1\n") << 0 << qint64(0) << true;
        QTest::newRow("copying") << false << copyWaits << 1 << qint64(7) << false;
        // Asked to end, it goes on waiting: it is killed.
        QTest::newRow("copying, FFmpeg deaf to SIGTERM")
            << false << "trap '' TERM\n" + copyWaits << 1 << qint64(7) << false;
        QTest::newRow("re-encoding") << true << encoderWaits << 1 << qint64(65536) << false;
        QTest::newRow("adding chapters") << true << chapterPassWaits << 2 << qint64(7) << true;
    }

    void cancelInEachStage()
    {
        QFETCH(bool, reencode);
        QFETCH(QByteArray, stub);
        QFETCH(int, runs);
        QFETCH(qint64, written);
        QFETCH(bool, outputThere);

        JoinHarness h;
        QTemporaryDir place;
        const QString fifo = h.program.filePath(QStringLiteral("go"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        h.installStubFfmpeg(stub);
        const QString output = place.filePath(QStringLiteral("out.mp3"));
        if (outputThere)
            writeAll(output, "mine");
        const QStringList before = entriesOf(place.path());

        QSignalSpy finished(&h.job, &JoinJob::finished);
        QSignalSpy status(&h.job, &JoinJob::statusText);
        h.prompts.saveAnswers.enqueue(output);
        // Two MP3 files are copied; an MP3 and a WAV file are re-encoded.
        const QStringList sources{file(QStringLiteral("a.mp3")),
                                  file(reencode ? QStringLiteral("b.wav") : QStringLiteral("c.mp3"))};
        h.job.start(sources, {reencode, outputFormat("MP3"), true});
        QVERIFY(h.job.isRunning());
        // Opening the FIFO for writing without waiting succeeds only once the stand-in has it open.
        int held = -1;
        const auto release = qScopeGuard([&held] {
            if (held >= 0)
                ::close(held);
        });
        const auto ffmpegWaits = [&held, &fifo] {
            if (held < 0)
                held = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return held >= 0;
        };
        if (runs > 0)
            QTRY_VERIFY_WITH_TIMEOUT(ffmpegWaits(), 60000);
        QVERIFY(finished.isEmpty());
        QCOMPARE(h.stubCalls(), runs);
        // What the join writes is in a hidden file beside the output, not yet in its place.
        const QStringList parts = partsIn(place.path());
        QVERIFY(!parts.isEmpty());
        QList<qint64> sizes;
        for (const QString& part : parts)
            sizes.append(QFileInfo(place.filePath(part)).size());
        QVERIFY2(sizes.contains(written), qPrintable(parts.join(QLatin1Char(' '))));
        if (outputThere)
            QCOMPARE(readAll(output), QByteArray("mine"));
        else
            QVERIFY(!QFile::exists(output));

        h.job.cancel();
        QVERIFY(!finished.isEmpty() || finished.wait(30000));
        // Checked while the FIFO is still held, so that a stand-in left running would still be waiting.
        const QList<pid_t> left = childProcesses();
        if (held >= 0)
            ::close(std::exchange(held, -1));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome::Kind>(), JoinOutcome::Kind::Cancelled);
        QCOMPARE(status.constLast().constFirst().toString(), QStringLiteral("Cancelled"));
        QVERIFY(!h.job.isRunning());
        QCOMPARE(left, QList<pid_t>());
        QCOMPARE(entriesOf(place.path()), before);
        if (outputThere)
            QCOMPARE(readAll(output), QByteArray("mine"));
        QVERIFY2(h.leftInData().isEmpty(), qPrintable(h.leftInData().join(QLatin1Char(' '))));
        QCOMPARE(h.stubCalls(), runs); // nothing ran after the cancel
        // A cancel is no error and no success: no box, no beep.
        QVERIFY(h.prompts.ofKind(QStringLiteral("details")).isEmpty());
        QVERIFY(h.prompts.ofKind(QStringLiteral("message")).isEmpty());
        QCOMPARE(h.shell.beeps(), 0);
    }
};

QTEST_GUILESS_MAIN(TestJoinRun)
#include "tst_joinrun.moc"
