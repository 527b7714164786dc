// The re-encoding join of 300 mixed sources (MP3, OGG, WAV, FLAC; 10 to 60 s each, stereo, 44.1 kHz and
// some 48 kHz) into MP3, against FFmpeg's concat filter on the same sources and against FFmpeg encoding the
// same audio to MP3 from one WAV file that already holds it (the encoder alone), measured in one run.
// Targets: at most 0.9 times the concat filter's time, at most 1.15 times the encoder alone's.
//
//   bench_pcmjoin [ROUNDS [SOURCES]]

#include "FfmpegCommand.h"
#include "LibAv.h"
#include "MediaProbe.h"
#include "MixedSources.h"
#include "PcmJoin.h"
#include "PcmSink.h"
#include "ReencodeSetup.h"
#include "SourceDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kDefaultRounds = 3;
constexpr int kDefaultSources = 300;

struct Timing
{
    double wall = 0; // seconds
    double cpu = 0;  // seconds of all child processes, user and system
    double own = 0;  // seconds of this process (the join's decoding and copying threads)
};

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double childCpuSeconds()
{
    return cpuSeconds(RUSAGE_CHILDREN);
}

void runQuietly(const QStringList& arguments, bool toNull = false)
{
    MixedSources::runFfmpeg(arguments, toNull);
}

Timing timeFfmpeg(const QStringList& arguments)
{
    const double cpu = childCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    runQuietly(arguments);
    return {double(timer.nsecsElapsed()) / 1e9, childCpuSeconds() - cpu};
}

Timing timeEngine(const QStringList& sources, const QList<AudioFacts>& facts, const QString& format,
                  const QString& output)
{
    PcmJoin engine;
    QSignalSpy finished(&engine, &PcmJoin::finished);
    const double cpu = childCpuSeconds();
    const double own = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const OutputFormat& outputFormat = *OutputFormats::find(format);
    const ReencodeSetup setup =
        reencodeSetup(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), sources, facts, outputFormat,
                      output, {}, QLatin1String(outputFormat.muxer));
    engine.start(setup.encoder, setup.pcm, setup.sources);
    if (!finished.wait(3600 * 1000))
        qFatal("the join did not end");
    const Timing timing{double(timer.nsecsElapsed()) / 1e9, childCpuSeconds() - cpu,
                        cpuSeconds(RUSAGE_SELF) - own};
    if (finished.constFirst().at(0).value<PcmJoin::Outcome>() != PcmJoin::Outcome::Ok)
        qFatal("the join failed: %s", qPrintable(finished.constFirst().at(1).toString()));
    return timing;
}

// Takes decoded samples and forgets them.
class DiscardingSink final : public PcmSink
{
public:
    explicit DiscardingSink(int frameBytes)
        : m_buffer(std::size_t(kFrames) * std::size_t(frameBytes))
    {}

    char* reserve(int* frames) override
    {
        *frames = kFrames;
        return m_buffer.data();
    }
    void commit(int /*frames*/) override {}

private:
    static constexpr int kFrames = 65536;
    std::vector<char> m_buffer;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRounds;
    const int count = argc > 2 ? std::max(4, atoi(argv[2])) : kDefaultSources;

    QTemporaryDir dir;
    const MixedSources::Sources mixed = MixedSources::make(QDir(dir.path()), count);
    const QStringList& sources = mixed.paths;
    const QList<AudioFacts>& facts = mixed.facts;
    const double seconds = mixed.seconds;
    std::printf("%d sources, %.0f s of audio; output %d Hz, %d channels\n", count, seconds,
                chooseOutputPcm(facts, *OutputFormats::find(QStringLiteral("MP3"))).sampleRate,
                chooseOutputPcm(facts, *OutputFormats::find(QStringLiteral("MP3"))).channels);

    // The outputs go to memory when it can hold them, so that the disk's write-back does not decide the race.
    QTemporaryDir outputs(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/chainwave-bench-XXXXXX")
                              : dir.filePath(QStringLiteral("out-XXXXXX")));
    const QString engineOut = outputs.filePath(QStringLiteral("engine.mp3"));
    const QString concatOut = outputs.filePath(QStringLiteral("concat.mp3"));
    const QString encoderOut = outputs.filePath(QStringLiteral("encoder.mp3"));
    const QString wav = dir.filePath(QStringLiteral("joined.wav"));
    // The same audio in one WAV file, for the encoder alone; it also warms the page cache.
    timeEngine(sources, facts, QStringLiteral("WAV"), wav);

    // FFmpeg's concat filter over every source at once, as the program joined mixed sources before.
    QStringList concat{QStringLiteral("-nostdin"), QStringLiteral("-y")};
    QString graph;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        concat << QStringLiteral("-i") << QLatin1String("file:") + sources[i];
        graph += QStringLiteral("[%1:a:0]").arg(i);
    }
    concat << QStringLiteral("-filter_complex")
           << graph + QStringLiteral("concat=n=%1:v=0:a=1[joined]").arg(sources.size())
           << QStringLiteral("-map") << QStringLiteral("[joined]") << QStringLiteral("-c:a")
           << QStringLiteral("libmp3lame") << QStringLiteral("-q:a") << QStringLiteral("2") << concatOut;
    const QStringList encoder{QStringLiteral("-i"),
                              QStringLiteral("file:") + wav,
                              QStringLiteral("-c:a"),
                              QStringLiteral("libmp3lame"),
                              QStringLiteral("-q:a"),
                              QStringLiteral("2"),
                              encoderOut};

    std::vector<Timing> engine;
    std::vector<Timing> filter;
    std::vector<Timing> alone;
    const auto runEngine = [&] {
        engine.push_back(timeEngine(sources, facts, QStringLiteral("MP3"), engineOut));
    };
    const auto runConcat = [&] { filter.push_back(timeFfmpeg(concat)); };
    const auto runAlone = [&] { alone.push_back(timeFfmpeg(encoder)); };
    for (int round = 0; round < rounds; ++round) {
        // Each round in another order, so that none always runs after the same one.
        switch (round % 3) {
        case 0:
            runEngine();
            runConcat();
            runAlone();
            break;
        case 1:
            runConcat();
            runAlone();
            runEngine();
            break;
        default:
            runAlone();
            runEngine();
            runConcat();
            break;
        }
        std::printf("round %d: join %.1f s (cpu %.1f s, decoding and copying %.1f s), concat filter %.1f s "
                    "(cpu %.1f s), "
                    "encoder alone %.1f s "
                    "(cpu %.1f s); join/concat %.3f, join/encoder %.3f\n",
                    round + 1, engine.back().wall, engine.back().cpu, engine.back().own, filter.back().wall,
                    filter.back().cpu, alone.back().wall, alone.back().cpu,
                    engine.back().wall / filter.back().wall, engine.back().wall / alone.back().wall);
        std::fflush(stdout);
    }
    std::vector<double> toConcat;
    std::vector<double> toAlone;
    std::vector<double> wall[3];
    for (int round = 0; round < rounds; ++round) {
        toConcat.push_back(engine[round].wall / filter[round].wall);
        toAlone.push_back(engine[round].wall / alone[round].wall);
        wall[0].push_back(engine[round].wall);
        wall[1].push_back(filter[round].wall);
        wall[2].push_back(alone[round].wall);
    }
    std::printf("medians of %d rounds: join %.1f s, concat filter %.1f s, encoder alone %.1f s\n", rounds,
                median(wall[0]), median(wall[1]), median(wall[2]));
    std::printf("join / concat filter: %.3f (target: at most 0.9)\n", median(toConcat));
    std::printf("join / encoder alone: %.3f (target: at most 1.15)\n", median(toAlone));

    // Where the join's time goes: the decoding alone (in this process, on one thread, as the join does it
    // beside the encoder), and what starting FFmpeg once per source would cost on top of it.
    const PcmFormat pcm = chooseOutputPcm(facts, *OutputFormats::find(QStringLiteral("MP3")));
    const LibAv* av = LibAv::get();
    if (!av)
        qFatal("FFmpeg's libraries cannot be loaded");
    DiscardingSink sink(pcm.frameBytes());
    const std::atomic<bool> never{false};
    SourceDecoder decoder(*av, pcm, never);
    double own = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    for (const QString& source : sources) {
        if (decoder.decode(source, sink) != SourceDecoder::Ending::Done)
            qFatal("%s cannot be decoded: %s", qPrintable(source), qPrintable(decoder.error()));
    }
    std::printf("the %lld sources decoded alone: %.1f s (cpu %.1f s)\n", qlonglong(sources.size()),
                double(timer.nsecsElapsed()) / 1e9, cpuSeconds(RUSAGE_SELF) - own);
    const double cpu = childCpuSeconds();
    timer.start();
    for (qsizetype i = 0; i < sources.size(); ++i)
        runQuietly({QStringLiteral("-version")}, true);
    std::printf("FFmpeg started as often, doing nothing: %.1f s (cpu %.1f s)\n",
                double(timer.nsecsElapsed()) / 1e9, childCpuSeconds() - cpu);
    return 0;
}
