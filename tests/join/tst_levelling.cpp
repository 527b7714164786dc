#include "AudioFixtures.h"
#include "ChildProcesses.h"
#include "GainBoard.h"
#include "JoinRun.h"
#include "LeasedFile.h"
#include "Levelling.h"
#include "OutputFormatByName.h"
#include "PcmJoinHarness.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(Levelling::Mode)

namespace {

constexpr double kSourceSeconds = 4;
constexpr int kRate = 48000;

// Speech-like noise: pink noise in the voice's band, swelling and fading three times a second, in both
// channels alike, `gainDb` up or down; `after` filters it further.
QString speech(int seed, double gainDb, const QString& after = {})
{
    return QStringLiteral("anoisesrc=color=pink:amplitude=0.5:duration=%1:sample_rate=%2:seed=%3,"
                          "bandpass=f=700:width_type=o:w=2.5,volume='0.55+0.45*sin(2*PI*3.3*t)':eval=frame,"
                          "volume=%4dB%5,pan=stereo|c0=c0|c1=c0")
        .arg(kSourceSeconds)
        .arg(kRate)
        .arg(seed)
        .arg(gainDb)
        .arg(after);
}

// The output's span of source `i` (each source lasts kSourceSeconds), a few milliseconds in from each end.
AudioFixtures::Ebu spanOf(const QString& output, int i)
{
    return AudioFixtures::measureEbu(output, i * kSourceSeconds + 0.02, kSourceSeconds - 0.04);
}

// A levelled re-encode of `sources` into `output`, the program's own files in `folder`.
JoinRequest levelledJoin(const QStringList& sources, const QString& output, const char* format,
                         const Levelling& levelling, const QString& folder)
{
    JoinRequest request;
    request.sources = sources;
    request.output = output;
    request.options = {true, outputFormat(format), false};
    request.options.levelling = levelling;
    request.listFolder = folder;
    return request;
}

} // namespace

// Even loudness, end to end: sources at very different levels measured, levelled as they are joined, and
// the output measured again by FFmpeg's own ebur128 filter.
class TestLevelling final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void levelsEverySource_data();
    void levelsEverySource();
    void zeroGainStaysBitExact();
    void engineWaitsForEachGain();
    void engineStopsWhileWaitingForAGain_data();
    void engineStopsWhileWaitingForAGain();
    void unmeasurableSourceStopsTheJoin();
    void cancelWhileMeasuring_data();
    void cancelWhileMeasuring();

private:
    JoinOutcome join(const QStringList& sources, const QString& output, const Levelling& levelling,
                     QList<QPair<int, QString>>* progress = nullptr);

    QTemporaryDir m_dir;
    QStringList m_sources;
    QList<AudioFixtures::Ebu> m_ebu; // what FFmpeg's filter reads of each source
};

void TestLevelling::initTestCase()
{
    // About -35, -24 and -12.6 LUFS, the loudest with peaks near 0 dBFS, and one at about -30 LUFS with a
    // click reaching -0.5 dBFS, which no gain to the targets can lift without clipping.
    const QList<QPair<QString, QString>> sources{
        {QStringLiteral("quiet.wav"), speech(1, -7.3)},
        {QStringLiteral("middle.wav"), speech(2, 3.7)},
        {QStringLiteral("loud.wav"), speech(5, 15.2)},
        {QStringLiteral("click.wav"),
         speech(3, -5.2,
                QStringLiteral(",aeval='val(0)+if(between(t\\,2\\,2.004)\\,0.94*sin(2*PI*1000*t)\\,0)'"))},
    };
    for (const auto& [name, graph] : sources) {
        m_sources.append(m_dir.filePath(name));
        AudioFixtures::makeFromGraph(m_sources.constLast(), graph,
                                     {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        m_ebu.append(AudioFixtures::measureEbu(m_sources.constLast()));
    }
    QVERIFY2(m_ebu[0].integrated < -34 && m_ebu[2].integrated > -13 && m_ebu[2].truePeak > -1,
             "the fixtures are not at the levels the tests need");
}

JoinOutcome TestLevelling::join(const QStringList& sources, const QString& output, const Levelling& levelling,
                                QList<QPair<int, QString>>* progress)
{
    JoinRun run(m_dir.path());
    QSignalSpy finished(&run, &JoinRun::finished);
    if (progress) {
        connect(&run, &JoinRun::progressChanged, &run, [&] {
            progress->append({run.progress().percent(), run.progress().progressText()});
        });
    }
    run.start(levelledJoin(sources, output, "FLAC", levelling, m_dir.path()));
    if (!finished.wait(120000))
        qFatal("the join did not end");
    return finished.constFirst().constFirst().value<JoinOutcome>();
}

void TestLevelling::plan_data()
{
    QTest::addColumn<Levelling::Mode>("mode");
    QTest::addColumn<double>("target");
    QTest::addColumn<QList<double>>("integrated"); // LUFS; -inf: none
    QTest::addColumn<QList<double>>("truePeaks");  // dBTP
    QTest::addColumn<double>("together");
    QTest::addColumn<QList<double>>("gains");
    QTest::addColumn<QString>("report");

    const double none = -INFINITY;
    QTest::newRow("each file up and down")
        << Levelling::Mode::EachFile << -18.0 << QList<double>{-30, -10} << QList<double>{-20, -2} << -12.0
        << QList<double>{12, -8} << QStringLiteral("Levelled 2 files to \u221218 LUFS");
    QTest::newRow("a peak holds one file below")
        << Levelling::Mode::EachFile << -16.0 << QList<double>{-30, -24, -20} << QList<double>{-3, -12, -4}
        << -22.0 << QList<double>{2, 8, 3}
        << QStringLiteral("Levelled 3 files to \u221216 LUFS; 2 stayed below: peaks");
    QTest::newRow("a change too small to hear is none")
        << Levelling::Mode::EachFile << -23.0 << QList<double>{-23.04, -22.96, -23.5}
        << QList<double>{-10, -10, -10} << -23.0 << QList<double>{0, 0, 0.5}
        << QStringLiteral("Levelled 3 files to \u221223 LUFS");
    QTest::newRow("a silent file is left as it was")
        << Levelling::Mode::EachFile << -20.5 << QList<double>{none, -30.5} << QList<double>{none, -20}
        << -30.5 << QList<double>{0, 10}
        << QStringLiteral(
               "Levelled 1 file to \u221220.5 LUFS; 1 file without a measurable loudness left as it was");
    QTest::newRow("nothing measurable")
        << Levelling::Mode::EachFile << -18.0 << QList<double>{none} << QList<double>{-60} << none
        << QList<double>{0} << QStringLiteral("No file had a measurable loudness, so none was levelled.");
    QTest::newRow("one gain for all")
        << Levelling::Mode::KeepBalance << -18.0 << QList<double>{-30, -20} << QList<double>{-20, -10}
        << -22.0 << QList<double>{4, 4}
        << QStringLiteral("Levelled 2 files together to \u221218 LUFS, keeping their balance");
    QTest::newRow("one gain for all, held by the loudest peak")
        << Levelling::Mode::KeepBalance << -16.0 << QList<double>{-30, -20} << QList<double>{-20, -4} << -22.0
        << QList<double>{3, 3}
        << QStringLiteral("Levelled 2 files together to \u221216 LUFS, keeping their balance; stayed below: "
                          "peaks (\u221219 LUFS)");
}

void TestLevelling::plan()
{
    QFETCH(Levelling::Mode, mode);
    QFETCH(double, target);
    QFETCH(QList<double>, integrated);
    QFETCH(QList<double>, truePeaks);
    QFETCH(double, together);
    QFETCH(QList<double>, gains);
    QFETCH(QString, report);

    QList<Loudness> sources;
    for (qsizetype i = 0; i < integrated.size(); ++i)
        sources.append({integrated[i], truePeaks[i]});
    const LevellingPlan plan = LevellingPlan::make({true, target, mode}, sources, together);
    QCOMPARE(plan.gains.size(), gains.size());
    for (qsizetype i = 0; i < gains.size(); ++i)
        QVERIFY2(std::abs(plan.gains[i] - gains[i]) < 1e-9, qPrintable(QString::number(plan.gains[i])));
    QCOMPARE(plan.report(), report);
    // No gain takes a true peak past -1 dBTP.
    for (qsizetype i = 0; i < gains.size(); ++i)
        QVERIFY(!std::isfinite(truePeaks[i]) ||
                truePeaks[i] + plan.gains[i] <= Levelling::kPeakCeiling + 1e-9);
    // A source measured while the join runs gets the gain the plan would give it.
    if (mode == Levelling::Mode::EachFile) {
        for (qsizetype i = 0; i < gains.size(); ++i)
            QCOMPARE(LevellingPlan::eachFileFactor(target, sources[i]), LevellingPlan::factor(plan.gains[i]));
    }
    QCOMPARE(LevellingPlan::factor(0), 1.0);
}

void TestLevelling::levelsEverySource_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<Levelling::Mode>("mode");

    QTest::newRow("speech") << -18.0 << Levelling::Mode::EachFile;
    QTest::newRow("podcast") << -16.0 << Levelling::Mode::EachFile;
    QTest::newRow("broadcast") << -23.0 << Levelling::Mode::EachFile;
    QTest::newRow("speech, keeping the balance") << -18.0 << Levelling::Mode::KeepBalance;
    QTest::newRow("broadcast, keeping the balance") << -23.0 << Levelling::Mode::KeepBalance;
}

void TestLevelling::levelsEverySource()
{
    QFETCH(double, target);
    QFETCH(Levelling::Mode, mode);

    const QString output =
        m_dir.filePath(QStringLiteral("levelled %1.flac").arg(QLatin1String(QTest::currentDataTag())));
    QList<QPair<int, QString>> progress;
    const JoinOutcome outcome = join(m_sources, output, {true, target, mode}, &progress);
    QCOMPARE(outcome.kind, JoinOutcome::Kind::Joined);
    QCOMPARE(outcome.loudness.size(), m_sources.size());
    QCOMPARE(outcome.measuredPaths, m_sources);
    // What the join shows: measuring until the engine has its first gain, then the encoding's share, which
    // never goes back (each file's measuring runs beside the encoding).
    const auto measuring = std::find_if(progress.cbegin(), progress.cend(), [](const auto& p) {
        return p.second.startsWith(QStringLiteral("Measuring loudness: 0 of 4 \u00b7"));
    });
    QVERIFY(measuring != progress.cend());
    QVERIFY(std::any_of(measuring, progress.cend(), [](const auto& p) { return p.second.contains(u'%'); }));
    if (mode == Levelling::Mode::EachFile) {
        for (auto p = measuring; p + 1 != progress.cend(); ++p)
            QVERIFY2(p->first <= (p + 1)->first,
                     qPrintable(p->second + QLatin1String(" | ") + (p + 1)->second));
    }

    const AudioFixtures::Ebu whole = AudioFixtures::measureEbu(output);
    QVERIFY2(whole.truePeak <= -1.0, qPrintable(QString::number(whole.truePeak)));
    int heldBack = 0;
    for (int i = 0; i < m_sources.size(); ++i) {
        const AudioFixtures::Ebu span = spanOf(output, i);
        const QString said = QStringLiteral("source %1: %2 LUFS, %3 dBTP; it was %4 LUFS, %5 dBTP")
                                 .arg(i)
                                 .arg(span.integrated)
                                 .arg(span.truePeak)
                                 .arg(m_ebu[i].integrated)
                                 .arg(m_ebu[i].truePeak);
        QVERIFY2(span.truePeak <= -1.0, qPrintable(said));
        if (mode == Levelling::Mode::KeepBalance) {
            // The spans differ as their sources did.
            const double moved = span.integrated - m_ebu[i].integrated;
            const double firstMoved = spanOf(output, 0).integrated - m_ebu[0].integrated;
            QVERIFY2(std::abs(moved - firstMoved) <= 0.5, qPrintable(said));
            continue;
        }
        // Where lifting the source to the target would take its peak past -1 dBTP, it ends below.
        const bool peakHolds = m_ebu[i].truePeak + (target - m_ebu[i].integrated) > -1.0 + 0.2;
        if (peakHolds) {
            ++heldBack;
            QVERIFY2(span.integrated < target - 1 && span.truePeak >= -1.6, qPrintable(said));
        } else {
            QVERIFY2(std::abs(span.integrated - target) <= 1.0, qPrintable(said));
        }
    }
    const QString report = outcome.notes.value(0);
    if (mode == Levelling::Mode::EachFile) {
        QCOMPARE(heldBack, 1);
        QCOMPARE(report, QStringLiteral("Levelled 4 files to %1; 1 stayed below: peaks")
                             .arg(Levelling::targetText(target)));
    } else {
        QVERIFY2(report.startsWith(
                     QStringLiteral("Levelled 4 files together to %1").arg(Levelling::targetText(target))),
                 qPrintable(report));
        QVERIFY2(whole.integrated <= target + 1.0, qPrintable(QString::number(whole.integrated)));
    }
}

void TestLevelling::zeroGainStaysBitExact()
{
    // A 997 Hz sine at -18 dBFS in both channels is -18 LUFS by the standard's definition: levelled to
    // -18 it gets no gain, and the lossless output holds the sources' samples as they were.
    QStringList sources;
    for (const char* name : {"first.flac", "second.flac"}) {
        sources.append(m_dir.filePath(QLatin1String(name)));
        AudioFixtures::makeFromGraph(
            sources.constLast(),
            QStringLiteral("aevalsrc=0.125893*sin(2*PI*997*t)|0.125893*sin(2*PI*997*t):s=44100:d=%1")
                .arg(sources.size() == 1 ? 2.5 : 1.5),
            {QStringLiteral("-sample_fmt"), QStringLiteral("s16")});
    }
    const QString output = m_dir.filePath(QStringLiteral("exact.flac"));
    const JoinOutcome outcome = join(sources, output, {true, -18, Levelling::Mode::EachFile});
    QCOMPARE(outcome.kind, JoinOutcome::Kind::Joined);
    QCOMPARE(outcome.notes.value(0), QStringLiteral("Levelled 2 files to \u221218 LUFS"));
    const QByteArray joined = PcmJoinHarness::decode(output, QStringLiteral("s16le"));
    QVERIFY(!joined.isEmpty());
    QVERIFY(joined == PcmJoinHarness::decode(sources[0], QStringLiteral("s16le")) +
                          PcmJoinHarness::decode(sources[1], QStringLiteral("s16le")));
}

namespace {

// A join's sources relayed with a board's gains.
QList<PcmJoin::Source> withBoard(QList<PcmJoin::Source> sources, const std::shared_ptr<GainBoard>& board)
{
    for (qsizetype i = 0; i < sources.size(); ++i) {
        sources[i].gainBoard = board;
        sources[i].gainIndex = int(i);
    }
    return sources;
}

} // namespace

// The engine relays a source only once its gain is on the board, and applies exactly that gain.
void TestLevelling::engineWaitsForEachGain()
{
    const QStringList sources{m_sources[0], m_sources[2]};
    const QString output = m_dir.filePath(QStringLiteral("late gains.flac"));
    const ReencodeSetup setup =
        reencodeSetup(PcmJoinHarness::ffmpeg(), sources, PcmJoinHarness::factsOf(sources),
                      outputFormat("FLAC"), output, {}, QStringLiteral("flac"));
    QCOMPARE(setup.pcm.kind, SampleKind::S16);
    auto board = std::make_shared<GainBoard>(
        2, [](const Loudness& loudness) { return LevellingPlan::eachFileFactor(-18, loudness); });
    // -24 LUFS would go up 6 dB, but its peak at -3 dBTP holds it to 2 dB; -12 LUFS goes down 6 dB.
    board->post(0, {-24, -3});
    PcmJoin engine;
    QSignalSpy finished(&engine, &PcmJoin::finished);
    QVERIFY(engine.start(setup.encoder, setup.pcm, withBoard(setup.sources, board)));
    QTRY_VERIFY_WITH_TIMEOUT(board->isWaiting(), 30000);
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty());
    board->post(1, {-12, -20});
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.constFirst().at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Ok);
    QVERIFY(!board->isWaiting());

    // Each source's samples multiplied by its own gain, rounded to the nearest step.
    const double factors[] = {std::pow(10.0, 2.0 / 20), std::pow(10.0, -6.0 / 20)};
    QList<qint16> expected;
    for (int i = 0; i < 2; ++i) {
        for (const qint16 sample :
             PcmJoinHarness::samples16(PcmJoinHarness::decode(sources[i], QStringLiteral("s16le"))))
            expected.append(qint16(std::clamp(std::nearbyint(sample * factors[i]), -32768.0, 32767.0)));
    }
    const QList<qint16> joined =
        PcmJoinHarness::samples16(PcmJoinHarness::decode(output, QStringLiteral("s16le")));
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
}

void TestLevelling::engineStopsWhileWaitingForAGain_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("cancelled") << false;
    QTest::newRow("destroyed") << true;
}

// A stop wakes the decoding that waits for a gain: the engine's threads end at once, not left to end on
// their own, and let go of the board.
void TestLevelling::engineStopsWhileWaitingForAGain()
{
    QFETCH(bool, destroy);
    const QString output = m_dir.filePath(QStringLiteral("never levelled.flac"));
    const ReencodeSetup setup =
        reencodeSetup(PcmJoinHarness::ffmpeg(), {m_sources[1]}, PcmJoinHarness::factsOf({m_sources[1]}),
                      outputFormat("FLAC"), output, {}, QStringLiteral("flac"));
    auto board = std::make_shared<GainBoard>(1, GainBoard::Rule());
    auto engine = std::make_unique<PcmJoin>();
    QSignalSpy finished(engine.get(), &PcmJoin::finished);
    QVERIFY(engine->start(setup.encoder, setup.pcm, withBoard(setup.sources, board)));
    QTRY_VERIFY_WITH_TIMEOUT(board->isWaiting(), 30000);
    QCOMPARE(childProcesses().size(), 1); // the encoder, started at once
    if (destroy) {
        engine.reset();
    } else {
        engine->cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Cancelled);
    }
    QCOMPARE(board.use_count(), 1);
    QVERIFY(!board->isWaiting());
    QVERIFY(childProcesses().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), destroy ? 0 : 1);
}

// A source that cannot be measured stops the join, however its gains are worked out, with the same words.
void TestLevelling::unmeasurableSourceStopsTheJoin()
{
    QStringList messages;
    for (const Levelling::Mode mode : {Levelling::Mode::EachFile, Levelling::Mode::KeepBalance}) {
        QTemporaryDir work;
        // Read as a sound file, then turned into words before it is measured.
        const QString turned = work.filePath(QStringLiteral("turned.wav"));
        QVERIFY(QFile::copy(m_sources[1], turned));
        JoinRun run(work.path());
        QSignalSpy finished(&run, &JoinRun::finished);
        connect(&run, &JoinRun::methodChosen, &run, [&] {
            QFile file(turned);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("these are no samples at all, only words\n");
        });
        run.start(levelledJoin({m_sources[0], turned, m_sources[2], m_sources[3]},
                               work.filePath(QStringLiteral("out.flac")), "FLAC", {true, -18, mode},
                               work.path()));
        QVERIFY(finished.wait(60000));
        const auto outcome = finished.constFirst().constFirst().value<JoinOutcome>();
        QCOMPARE(outcome.kind, JoinOutcome::Kind::Failed);
        QVERIFY2(outcome.message.startsWith(QLatin1String("turned.wav cannot be decoded: ")) &&
                     outcome.message.size() > 40,
                 qPrintable(outcome.message));
        QCOMPARE(outcome.log, QString());
        QVERIFY(outcome.loudness.isEmpty());
        messages.append(outcome.message);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("turned.wav")});
        QCOMPARE(childProcesses(), QList<pid_t>());
    }
    QCOMPARE(messages[0], messages[1]);
}

void TestLevelling::cancelWhileMeasuring_data()
{
    QTest::addColumn<Levelling::Mode>("mode");
    QTest::newRow("each file") << Levelling::Mode::EachFile;
    QTest::newRow("keeping the balance") << Levelling::Mode::KeepBalance;
}

// The first source's measuring is held in open(), which nothing interrupts: "Each File" encodes meanwhile,
// its engine waiting for that source's gain, and "Keep the Files' Balance" waits before encoding. A cancel
// ends either without waiting for the held measuring, and leaves nothing behind.
void TestLevelling::cancelWhileMeasuring()
{
    QFETCH(Levelling::Mode, mode);
    QTemporaryDir work;
    const QString held = work.filePath(QStringLiteral("held.wav"));
    QVERIFY(QFile::copy(m_sources[0], held));
    JoinRun run(work.path());
    QSignalSpy finished(&run, &JoinRun::finished);
    std::unique_ptr<LeasedFile> lease;
    // Once the sources are read, before anything measures them.
    connect(&run, &JoinRun::methodChosen, &run, [&] { lease = std::make_unique<LeasedFile>(held); });
    run.start(levelledJoin(QStringList{held} + m_sources + m_sources,
                           work.filePath(QStringLiteral("out.mp3")), "MP3", {true, -18, mode}, work.path()));
    QTRY_VERIFY_WITH_TIMEOUT(lease && lease->isWaitedFor(), 30000);
    QVERIFY(lease->isHeld());
    QVERIFY2(run.progress().progressText().startsWith(QLatin1String("Measuring loudness: ")),
             qPrintable(run.progress().progressText()));
    QTRY_COMPARE_WITH_TIMEOUT(childProcesses().size(), mode == Levelling::Mode::EachFile ? 1 : 0, 30000);
    run.cancel();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome>().kind, JoinOutcome::Kind::Cancelled);
    // Over while the measuring still waits in open().
    QVERIFY(lease->isWaitedFor());
    QCOMPARE(childProcesses(), QList<pid_t>());
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("held.wav")});
    QVERIFY(lease->letOneOpeningThrough(30000));
    lease.reset();
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
}

QTEST_GUILESS_MAIN(TestLevelling)
#include "tst_levelling.moc"
