/*
 * Drives ListFileJoin while the reading of its sources is held back, so that a test decides when
 * that reading ends relative to FFmpeg. HeldReading keeps the paths it is asked to read and probes
 * them in deliver(), which passes the facts on to sourcesRead(). The tests write a concat list,
 * start the join, wait for the state they need, then deliver the facts or cancel. They judge the
 * outcome by the finished signal, the output on disk and the boxes that ScriptedPrompts recorded.
 * The tones made in initTestCase() are shared, while each test run has a working folder of its
 * own.
 */
#include "AudioFixtures.h"
#include "ListFileJoin.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

namespace {

// Reads the sources for real, but only when the test says so: the reading can then be made to end before or
// after FFmpeg does.
class HeldReading final : public ListFileJoin
{
public:
    using ListFileJoin::ListFileJoin;

    // The held paths double as the state: a request for an empty list of sources would look like
    // no reading at all.
    bool reading() const { return !m_sources.isEmpty(); }

    // Call this once reading() is true; with nothing held it would still report, with an empty
    // list of facts.
    void deliver()
    {
        QList<AudioFacts> facts;
        // The exchange empties m_sources before sourcesRead() runs, so reading() is already false
        // by then and a reading requested from inside that call would not be wiped out.
        for (const QString& source : std::exchange(m_sources, {}))
            facts.append(MediaProbe::probe(source));
        sourcesRead(facts);
    }

protected:
    void readSources(const QStringList& sources) override { m_sources = sources; }
    // No process or thread stands behind a held reading, so forgetting the paths is all that
    // stopping takes.
    void stopReading() override { m_sources.clear(); }

private:
    QStringList m_sources;
};

// When the test delivers the facts. WhileFfmpegRuns means that it does not wait for FFmpeg's end
// first; with tones this short, FFmpeg may have ended anyway.
enum class Reading
{
    AfterFfmpegEnded,
    WhileFfmpegRuns,
};

} // namespace

// Lets the enum travel through the test table, from addColumn() to QFETCH. The macro specialises a
// Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Reading)

// Joining a list file the user wrote: when the output is new, FFmpeg starts at once and the sources are read
// while it runs, and what the reading tells overrules that run.
class TestListFileJoin final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString file(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // The lengths add up to the durations expected below: a.mp3 and c.mp3 give 3 + 2 = 5
        // seconds, a.mp3 and b.wav give 3 + 3 = 6. The two MP3 files share an encoder so that they
        // can be joined by stream copy.
        AudioFixtures::makeTone(file(QStringLiteral("a.mp3")), 3.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(file(QStringLiteral("c.mp3")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        AudioFixtures::makeTone(file(QStringLiteral("b.wav")), 3.0, {}, 22050);
    }

    void readingOverrulesTheEarlyRun_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<bool>("outputThere");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<FfmpegInvocation::Result>("result");
        QTest::addColumn<double>("duration"); // of the output; -1: no output, 0: the old file untouched
        QTest::addColumn<QString>("shown");   // the boxes shown, by caption
        QTest::addColumn<QString>("outputName");

        const QStringList alike{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")};
        const QStringList mixed{QStringLiteral("a.mp3"), QStringLiteral("b.wav")};
        using R = FfmpegInvocation::Result;
        QTest::newRow("alike, read after FFmpeg ended")
            << alike << false << false << Reading::AfterFfmpegEnded << R::Ok << 5.0 << QString()
            << QStringLiteral("out.mka");
        // The early run is over by the time the facts arrive, so -1 here demands that nothing it
        // wrote is left behind.
        QTest::newRow("copy of mixed files, read after FFmpeg ended")
            << mixed << false << false << Reading::AfterFfmpegEnded << R::Error << -1.0
            << QStringLiteral("WARNING") << QStringLiteral("out.mka");
        QTest::newRow("copy of mixed files, read while FFmpeg runs")
            << mixed << false << false << Reading::WhileFfmpegRuns << R::Error << -1.0
            << QStringLiteral("WARNING") << QStringLiteral("out.mka");
        QTest::newRow("re-encode of mixed files, read after FFmpeg ended")
            << mixed << true << false << Reading::AfterFfmpegEnded << R::Ok << 6.0 << QString()
            << QStringLiteral("out.mka");
        QTest::newRow("re-encode of mixed files, read while FFmpeg runs")
            << mixed << true << false << Reading::WhileFfmpegRuns << R::Ok << 6.0 << QString()
            << QStringLiteral("out.mka");
        // FFmpeg has not started when the facts arrive, and the refusal must leave the user's file
        // byte for byte as it was.
        QTest::newRow("copy of mixed files over an existing file")
            << mixed << false << true << Reading::WhileFfmpegRuns << R::Error << 0.0
            << QStringLiteral("WARNING") << QStringLiteral("out.mka");
        // The sources fit together, so the reading objects to nothing; the failure comes from an
        // extension that names no format FFmpeg knows. Hence ERROR, where a refusal by the reading
        // shows WARNING.
        QTest::newRow("FFmpeg's failure is reported once the reading agrees")
            << alike << false << false << Reading::AfterFfmpegEnded << R::Error << -1.0
            << QStringLiteral("ERROR") << QStringLiteral("out.no-such-format");
    }

    void readingOverrulesTheEarlyRun()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, reencode);
        QFETCH(bool, outputThere);
        QFETCH(Reading, reading);
        QFETCH(FfmpegInvocation::Result, result);
        QFETCH(double, duration);
        QFETCH(QString, shown);
        QFETCH(QString, outputName);

        // Declared before the objects that are given its path, so the folder is removed after they
        // are destroyed.
        QTemporaryDir work;
        QStringList paths;
        QByteArray list;
        for (const QString& source : sources) {
            paths.append(file(source));
            // One concat directive a line, with the name in the file system's own encoding.
            // Apostrophes are not escaped, so the temporary path must hold none.
            list += "file '" + QFile::encodeName(file(source)) + "'\n";
        }
        const QString listFile = work.filePath(QStringLiteral("list.txt"));
        writeAll(listFile, list);
        const QString output = work.filePath(outputName);
        if (outputThere)
            writeAll(output, "mine");

        ScriptedPrompts prompts;
        FfmpegInvocation invocation(prompts, work.path());
        HeldReading join(invocation, prompts);
        // Connected before start(), so that no early signal is missed.
        QSignalSpy finished(&join, &ListFileJoin::finished);
        join.start(listFile, paths, true, output, {reencode, QStringLiteral("FLAC")});
        // Without an output to risk, FFmpeg does not wait for the reading; the reading waits for FFmpeg to
        // get under way instead.
        QCOMPARE(invocation.isRunning(), !outputThere);
        QCOMPARE(join.reading(), outputThere);
        // The macro runs the event loop while it waits, which lets the join hear from FFmpeg and
        // then ask for the reading.
        QTRY_VERIFY_WITH_TIMEOUT(join.reading(), 60000);
        if (reading == Reading::AfterFfmpegEnded)
            QTRY_VERIFY_WITH_TIMEOUT(!invocation.isRunning(), 60000);
        QVERIFY(finished.isEmpty()); // nothing is reported before the reading
        join.deliver();
        // deliver() may finish the join before it returns; wait() would then sit out its timeout,
        // as it counts new signals alone.
        if (finished.isEmpty())
            QVERIFY(finished.wait(60000));

        QCOMPARE(finished.constFirst().constFirst().value<FfmpegInvocation::Result>(), result);
        QStringList captions;
        for (const ScriptedPrompts::Shown& box : prompts.shown)
            captions.append(box.caption);
        // Joining the captions checks their number and order too: a second warning would give
        // "WARNING,WARNING", and no box gives an empty text.
        QCOMPARE(captions.join(QLatin1Char(',')), shown);
        if (duration < 0)
            QVERIFY(!QFile::exists(output));
        else if (duration == 0)
            QCOMPARE(readAll(output), QByteArray("mine"));
        else
            QVERIFY2(qAbs(AudioFixtures::probe(output).duration - duration) < 0.1,
                     qPrintable(QString::number(AudioFixtures::probe(output).duration)));
    }

    void anFfmpegThatSaysNothingStillHasTheFilesRead()
    {
        // An empty file stands where FFmpeg should be: it cannot run, or runs as an empty script, and in
        // either case FFmpeg never speaks. The reading must not wait for it for ever.
        QTemporaryDir work;
        const QString listFile = work.filePath(QStringLiteral("list.txt"));
        const QStringList paths{file(QStringLiteral("a.mp3")), file(QStringLiteral("c.mp3"))};
        writeAll(listFile,
                 "file '" + QFile::encodeName(paths[0]) + "'\nfile '" + QFile::encodeName(paths[1]) + "'\n");
        const QString broken = work.filePath(QStringLiteral("ffmpeg"));
        writeAll(broken, QByteArray());
        // Without the execute bit the system would refuse to start the file, whatever it held.
        QFile::setPermissions(broken, QFile::permissions(broken) | QFile::ExeOwner);
        ScriptedPrompts prompts;
        FfmpegInvocation invocation(prompts, work.path());
        HeldReading join(invocation, prompts);
        QSignalSpy finished(&join, &ListFileJoin::finished);
        join.start(listFile, paths, true, work.filePath(QStringLiteral("out.mp3")),
                   {false, QStringLiteral("MP3")});
        QTRY_VERIFY_WITH_TIMEOUT(join.reading(), 60000);
        join.deliver();
        // Accepts a finish inside deliver() as well as one that comes later through the event
        // loop.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().value<FfmpegInvocation::Result>(),
                 FfmpegInvocation::Result::Error);
        // One failure shows one box, even though both FFmpeg and the reading have ended by now.
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.constFirst().caption, QStringLiteral("ERROR"));
    }

    // The join is cancelled in the gap where FFmpeg has ended but the facts are still outstanding,
    // so the finished output does not yet count as a result.
    void cancelBeforeTheReadingRemovesTheEarlyOutput()
    {
        QTemporaryDir work;
        const QString listFile = work.filePath(QStringLiteral("list.txt"));
        writeAll(listFile, "file '" + QFile::encodeName(file(QStringLiteral("a.mp3"))) + "'\n");
        const QString output = work.filePath(QStringLiteral("out.mp3"));
        ScriptedPrompts prompts;
        FfmpegInvocation invocation(prompts, work.path());
        HeldReading join(invocation, prompts);
        QSignalSpy finished(&join, &ListFileJoin::finished);
        join.start(listFile, {file(QStringLiteral("a.mp3"))}, true, output, {false, QStringLiteral("MP3")});
        QTRY_VERIFY_WITH_TIMEOUT(!invocation.isRunning(), 60000);
        // Proves that there is a file to remove; without this the last check on it could pass for
        // nothing.
        QVERIFY(QFile::exists(output));
        join.cancel();
        // No event loop runs between cancel() and this line, so the signal must be emitted within
        // the call.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().value<FfmpegInvocation::Result>(),
                 FfmpegInvocation::Result::Cancelled);
        QVERIFY(!QFile::exists(output));
        QVERIFY(!join.reading());
    }
};

QTEST_GUILESS_MAIN(TestListFileJoin)
#include "tst_listfilejoin.moc"
