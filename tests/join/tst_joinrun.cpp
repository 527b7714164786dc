#include "AudioFixtures.h"
#include "OutputFormatByName.h"
#include "FfmpegStub.h"
#include "JoinRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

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
            FfmpegStub::install(work.path(), "echo 'it went wrong' >&2\nexit 1\n");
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
        for (int i = 0; i < 40; ++i) {
            const QString path = work.filePath(QStringLiteral("part %1.m4a").arg(i));
            AudioFixtures::makeTone(path, 0.5, {QStringLiteral("-c:a"), QStringLiteral("aac")});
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

    // Cancelled while it reads, copies, encodes or adds the chapters: nothing of the join is left.
    void cancelRemovesWhatWasWritten_data()
    {
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("at once") << false << 0;
        QTest::newRow("while copying") << false << 400;
        QTest::newRow("while re-encoding") << true << 400;
        QTest::newRow("later in a re-encode") << true << 1500;
    }

    void cancelRemovesWhatWasWritten()
    {
        QFETCH(bool, reencode);
        QFETCH(int, afterMs);
        QTemporaryDir work;
        // A slow FFmpeg: the real one, a little late to start every run.
        FfmpegStub::install(work.path(), "sleep 0.3\nexec ffmpeg \"$@\"\n");
        JoinRequest request;
        request.sources = {file(QStringLiteral("a.mp3")), file(QStringLiteral("b.wav"))};
        if (!reencode)
            request.sources.last() = file(QStringLiteral("c.mp3"));
        request.output = work.filePath(QStringLiteral("out.mp3"));
        request.options = {reencode, outputFormat("MP3"), true};
        request.listFolder = work.path();
        writeAll(request.output, "mine");
        JoinRun join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QTest::qWait(afterMs);
        if (finished.isEmpty())
            join.cancel();
        QVERIFY(finished.wait(10000) || !finished.isEmpty());
        const auto kind = finished.constFirst().constFirst().value<JoinOutcome>().kind;
        QVERIFY(kind == JoinOutcome::Kind::Cancelled || kind == JoinOutcome::Kind::Joined);
        if (kind == JoinOutcome::Kind::Cancelled)
            QCOMPARE(readAll(request.output), QByteArray("mine"));
        QVERIFY(partsIn(work.path()).isEmpty());
        QCOMPARE(QDir(work.path()).entryList({QStringLiteral("*-*.txt")}, QDir::Files).size(), 0);
        QVERIFY(!join.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestJoinRun)
#include "tst_joinrun.moc"
