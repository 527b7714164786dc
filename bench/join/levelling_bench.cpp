// Even loudness on the engine's benchmark sources: 300 mixed files (MP3, OGG, WAV, FLAC; 10 to 60 s each, at
// levels from about -14 to -34 LUFS) joined into MP3 by the whole join (JoinRun), levelled to -18 LUFS and
// not levelled, in alternating order. The levelled join measures every source on all processors before it
// encodes. Target: the levelled join takes at most 1.3 times the unlevelled one's time.
//
//   bench_levelling [ROUNDS [SOURCES]]

#include "BenchStats.h"
#include "JoinRun.h"
#include "LoudnessScan.h"
#include "MixedSources.h"
#include "OutputFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultRounds = 3;
constexpr int kDefaultSources = 300;

double timeJoin(const QStringList& sources, const QString& output, const QString& work,
                const Levelling& levelling, QString* report)
{
    JoinRequest request;
    request.sources = sources;
    request.output = output;
    request.options = {true, *OutputFormats::find(QStringLiteral("MP3")), false};
    request.options.levelling = levelling;
    request.listFolder = work;
    JoinRun run(work);
    QSignalSpy finished(&run, &JoinRun::finished);
    QElapsedTimer timer;
    timer.start();
    run.start(request);
    if (!finished.wait(3600 * 1000))
        qFatal("the join did not end");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const auto outcome = finished.constFirst().constFirst().value<JoinOutcome>();
    if (outcome.kind != JoinOutcome::Kind::Joined)
        qFatal("the join failed: %s", qPrintable(outcome.message));
    *report = outcome.notes.join(QLatin1Char(' '));
    return seconds;
}

// The measuring step alone, on `threads` threads (0: one per processor).
double timeMeasuring(const QStringList& sources, int threads)
{
    QList<LoudnessScan::Source> scanned;
    for (const QString& source : sources)
        scanned.append({source, PcmFormat{48000, 2, SampleKind::F32}});
    LoudnessScan scan;
    QSignalSpy finished(&scan, &LoudnessScan::finished);
    QElapsedTimer timer;
    timer.start();
    scan.start(scanned, threads);
    if (!finished.wait(3600 * 1000))
        qFatal("the measuring did not end");
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRounds;
    const int count = argc > 2 ? std::max(4, atoi(argv[2])) : kDefaultSources;

    QTemporaryDir dir;
    const MixedSources::Sources mixed = MixedSources::make(QDir(dir.path()), count, true);
    std::printf("%d sources, %.0f s of audio\n", count, mixed.seconds);
    // The outputs go to memory when it can hold them, so that the disk's write-back does not decide the race.
    QTemporaryDir outputs(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/chainwave-bench-XXXXXX")
                              : dir.filePath(QStringLiteral("out-XXXXXX")));
    const QString output = outputs.filePath(QStringLiteral("joined.mp3"));

    std::vector<double> plain;
    std::vector<double> levelled;
    std::vector<double> ratios;
    QString report;
    for (int round = 0; round < rounds; ++round) {
        // Each round in the other order, so that neither always runs after the other.
        const auto runPlain = [&] {
            plain.push_back(timeJoin(mixed.paths, output, dir.path(), {}, &report));
        };
        const auto runLevelled = [&] {
            levelled.push_back(
                timeJoin(mixed.paths, output, dir.path(), {true, -18, Levelling::Mode::EachFile}, &report));
            std::printf("  %s\n", qPrintable(report));
        };
        if (round % 2 == 0) {
            runPlain();
            runLevelled();
        } else {
            runLevelled();
            runPlain();
        }
        ratios.push_back(levelled.back() / plain.back());
        std::printf("round %d: unlevelled %.1f s, levelled %.1f s; levelled/unlevelled %.3f\n", round + 1,
                    plain.back(), levelled.back(), ratios.back());
        std::fflush(stdout);
    }
    std::printf("the measuring alone: %.1f s on one thread, %.1f s on one per processor\n",
                timeMeasuring(mixed.paths, 1), timeMeasuring(mixed.paths, 0));
    std::printf("medians of %d rounds: unlevelled %.1f s, levelled %.1f s\n", rounds,
                BenchStats::median(plain), BenchStats::median(levelled));
    std::printf("levelled / unlevelled: %.3f (target: at most 1.3)\n", BenchStats::median(ratios));
    return 0;
}
