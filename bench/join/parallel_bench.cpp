// Re-encoding on several encoders at once: the engine's benchmark sources (300 mixed files, MP3, OGG, WAV and
// FLAC, 10 to 60 s each) joined by the whole join (JoinRun) into M4A and into FLAC with two encoders and with
// one, in alternating order, timed on the wall clock and in processor time (this process and its FFmpeg
// encoders together). Targets on a two-core machine: two encoders take at most 0.65 of one's time into M4A,
// and at most 0.6 into FLAC.
//
//   bench_parallel [ROUNDS [SOURCES [FORMAT...]]]

#include "BenchStats.h"
#include "JoinRun.h"
#include "MixedSources.h"
#include "OutputFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kDefaultRounds = 3;
constexpr int kDefaultSources = 300;

double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Timing
{
    double seconds = 0;
    double cpu = 0;
    int encoders = 0;
};

Timing timeJoin(const QStringList& sources, const QString& output, const QString& work,
                const OutputFormat& format, int jobs)
{
    JoinRequest request;
    request.sources = sources;
    request.output = output;
    request.options = {true, format, false};
    request.options.jobs = jobs;
    request.listFolder = work;
    JoinRun run(work);
    QSignalSpy finished(&run, &JoinRun::finished);
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    run.start(request);
    if (!finished.wait(4 * 3600 * 1000))
        qFatal("the join did not end");
    Timing timing;
    timing.seconds = double(timer.nsecsElapsed()) / 1e9;
    timing.cpu = cpuSeconds() - cpu;
    const auto outcome = finished.constFirst().constFirst().value<JoinOutcome>();
    if (outcome.kind != JoinOutcome::Kind::Joined)
        qFatal("the join failed: %s", qPrintable(outcome.message));
    timing.encoders = outcome.encoders;
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRounds;
    const int count = argc > 2 ? std::max(4, atoi(argv[2])) : kDefaultSources;
    QStringList formats;
    for (int i = 3; i < argc; ++i)
        formats.append(QString::fromLocal8Bit(argv[i]).toUpper());
    if (formats.isEmpty())
        formats = {QStringLiteral("FLAC"), QStringLiteral("M4A")};

    QTemporaryDir dir;
    const MixedSources::Sources mixed = MixedSources::make(QDir(dir.path()), count);
    std::printf("%d sources, %.0f s of audio; %d processors\n", count, mixed.seconds,
                QThread::idealThreadCount());
    // The outputs go to memory when it can hold them, so that the disk's write-back does not decide the race.
    QTemporaryDir outputs(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/chainwave-bench-XXXXXX")
                              : dir.filePath(QStringLiteral("out-XXXXXX")));

    for (const QString& name : std::as_const(formats)) {
        const OutputFormat* format = OutputFormats::find(name);
        if (!format)
            qFatal("no format is named %s", qPrintable(name));
        const QString output = outputs.filePath(QStringLiteral("joined.") + format->suffix());
        std::vector<double> one;
        std::vector<double> two;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            Timing single;
            Timing both;
            // Each round in the other order, so that neither always runs after the other.
            if (round % 2 == 0) {
                single = timeJoin(mixed.paths, output, dir.path(), *format, 1);
                both = timeJoin(mixed.paths, output, dir.path(), *format, 2);
            } else {
                both = timeJoin(mixed.paths, output, dir.path(), *format, 2);
                single = timeJoin(mixed.paths, output, dir.path(), *format, 1);
            }
            one.push_back(single.seconds);
            two.push_back(both.seconds);
            ratios.push_back(both.seconds / single.seconds);
            std::printf(
                "%s round %d: --jobs 1 %.1f s (cpu %.1f s), --jobs 2 %.1f s (cpu %.1f s, %d encoders); "
                "2/1 %.3f\n",
                qPrintable(name), round + 1, single.seconds, single.cpu, both.seconds, both.cpu,
                both.encoders, ratios.back());
            std::fflush(stdout);
        }
        std::printf(
            "%s medians of %d rounds: --jobs 1 %.1f s, --jobs 2 %.1f s; 2/1 %.3f (target: at most %s)\n",
            qPrintable(name), rounds, BenchStats::median(one), BenchStats::median(two),
            BenchStats::median(ratios), name == QLatin1String("FLAC") ? "0.6" : "0.65");
        std::fflush(stdout);
    }
    return 0;
}
