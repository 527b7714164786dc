#include "AudioFixtures.h"
#include "FfmpegStub.h"
#include "JoinRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

namespace {

// Reads the sources for real, but only when the test says so: the reading can then be made to end before or
// after FFmpeg does.
class HeldReading final : public JoinRun
{
public:
    using JoinRun::JoinRun;

    bool reading() const { return !m_sources.isEmpty(); }

    void deliver()
    {
        QList<AudioFacts> facts;
        for (const QString& source : std::exchange(m_sources, {}))
            facts.append(MediaProbe::probe(source));
        sourcesRead(facts);
    }

protected:
    void readSources(const QStringList& sources, int) override { m_sources = sources; }
    void stopReading() override { m_sources.clear(); }

private:
    QStringList m_sources;
};

enum class Reading
{
    AfterFfmpegEnded,
    WhileFfmpegRuns,
};

} // namespace

Q_DECLARE_METATYPE(Reading)

// One join from paths to a file. A copy starts before the sources are read; what the reading tells overrules
// it, and nothing is reported, kept or renamed into place before the reading agrees.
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

    void readingOverrulesTheEarlyCopy_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<bool>("outputThere");
        QTest::addColumn<bool>("ffmpegFails");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<JoinOutcome::Kind>("kind");
        QTest::addColumn<double>("duration"); // of the output; -1: no output, 0: the old file untouched

        const QStringList alike{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")};
        const QStringList mixed{QStringLiteral("a.mp3"), QStringLiteral("b.wav")};
        using K = JoinOutcome::Kind;
        QTest::newRow("alike, read after FFmpeg ended")
            << alike << false << false << false << Reading::AfterFfmpegEnded << K::Joined << 5.0;
        QTest::newRow("alike over an existing file, read while FFmpeg runs")
            << alike << false << true << false << Reading::WhileFfmpegRuns << K::Joined << 5.0;
        QTest::newRow("copy of mixed files, read after FFmpeg ended")
            << mixed << false << false << false << Reading::AfterFfmpegEnded << K::Refused << -1.0;
        QTest::newRow("copy of mixed files, read while FFmpeg runs")
            << mixed << false << false << false << Reading::WhileFfmpegRuns << K::Refused << -1.0;
        QTest::newRow("copy of mixed files over an existing file")
            << mixed << false << true << false << Reading::WhileFfmpegRuns << K::Refused << 0.0;
        QTest::newRow("FFmpeg's failure is told once the reading agrees")
            << alike << false << true << true << Reading::AfterFfmpegEnded << K::Failed << 0.0;
    }

    void readingOverrulesTheEarlyCopy()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, reencode);
        QFETCH(bool, outputThere);
        QFETCH(bool, ffmpegFails);
        QFETCH(Reading, reading);
        QFETCH(JoinOutcome::Kind, kind);
        QFETCH(double, duration);

        QTemporaryDir work;
        if (ffmpegFails)
            FfmpegStub::install(work.path(), "echo 'it went wrong' >&2\nexit 1\n");
        JoinRequest request;
        for (const QString& source : sources)
            request.sources.append(file(source));
        request.output = work.filePath(QStringLiteral("out.mp3"));
        request.options = {reencode, QStringLiteral("MP3")};
        request.listFolder = work.path();
        if (outputThere)
            writeAll(request.output, "mine");

        HeldReading join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        // The copy does not wait for the reading; the reading waits for FFmpeg to get under way.
        QVERIFY(join.isFfmpegRunning());
        QTRY_VERIFY_WITH_TIMEOUT(join.reading(), 60000);
        if (reading == Reading::AfterFfmpegEnded)
            QTRY_VERIFY_WITH_TIMEOUT(!join.isFfmpegRunning(), 60000);
        QTest::qWait(50);
        QVERIFY(finished.isEmpty()); // nothing is told before the reading
        if (outputThere)
            QCOMPARE(readAll(request.output), QByteArray("mine"));
        join.deliver();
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
        QCOMPARE(QDir(work.path()).entryList({QStringLiteral("join-*")}, QDir::Files).size(), 0);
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
        HeldReading join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QTRY_VERIFY_WITH_TIMEOUT(join.reading(), 60000);
        join.deliver();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome>().kind, JoinOutcome::Kind::Failed);
        QVERIFY(!QFile::exists(request.output));
    }

    void cancelBeforeTheReadingRemovesWhatWasWritten()
    {
        QTemporaryDir work;
        JoinRequest request;
        request.sources = {file(QStringLiteral("a.mp3"))};
        request.output = work.filePath(QStringLiteral("out.mp3"));
        request.listFolder = work.path();
        HeldReading join(work.path());
        QSignalSpy finished(&join, &JoinRun::finished);
        join.start(request);
        QTRY_VERIFY_WITH_TIMEOUT(!join.isFfmpegRunning(), 60000);
        QCOMPARE(partsIn(work.path()).size(), 1);
        join.cancel();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome>().kind, JoinOutcome::Kind::Cancelled);
        QVERIFY(!QFile::exists(request.output));
        QVERIFY(partsIn(work.path()).isEmpty());
        QVERIFY(!join.reading());
    }
};

QTEST_GUILESS_MAIN(TestJoinRun)
#include "tst_joinrun.moc"
