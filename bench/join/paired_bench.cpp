// The command line's paired form, whole run, against FFmpeg alone on the same list of 200 one-minute MP3
// files, measured in one run. Target: at most 1.05 times.
//
//   bench_paired PROGRAM

#include "AudioFixtures.h"
#include "BenchStats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 200;
constexpr int kRounds = 15;

double runSeconds(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly))
        qFatal("cannot write the list");
    std::printf("making %d one-minute MP3 files...\n", kFiles);
    std::fflush(stdout);
    const QString first = dir.filePath(QStringLiteral("track-000.mp3"));
    AudioFixtures::makeTone(first, 60, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2);
    for (int i = 0; i < kFiles; ++i) {
        const QString track = dir.filePath(QStringLiteral("track-%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        if (i > 0)
            QFile::copy(first, track);
        listFile.write("file '" + QFile::encodeName(track) + "'\r\n");
    }
    listFile.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QTemporaryDir programFolder; // a copy of the program, so its settings are the defaults
    const QString copy = programFolder.filePath(QStringLiteral("chainwave-studio"));
    QFile::copy(program, copy);

    // The outputs go to memory when it can hold them, so that the disk's write-back does not decide the race.
    QTemporaryDir outputs(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/chainwave-bench-XXXXXX")
                              : dir.filePath(QStringLiteral("out-XXXXXX")));
    const QString ffmpegOut = outputs.filePath(QStringLiteral("ffmpeg.mp3"));
    const QString ourOut = outputs.filePath(QStringLiteral("ours.mp3"));
    const QStringList ffmpegArgs{QStringLiteral("-f"),
                                 QStringLiteral("concat"),
                                 QStringLiteral("-safe"),
                                 QStringLiteral("0"),
                                 QStringLiteral("-y"),
                                 QStringLiteral("-i"),
                                 list,
                                 QStringLiteral("-map"),
                                 QStringLiteral("0:a"),
                                 QStringLiteral("-c"),
                                 QStringLiteral("copy"),
                                 QStringLiteral("-map_metadata"),
                                 QStringLiteral("-1"),
                                 QStringLiteral("-map_chapters"),
                                 QStringLiteral("-1"),
                                 ffmpegOut};
    const QStringList ourArgs{QStringLiteral("-input"), list, QStringLiteral("-output"), ourOut};

    runSeconds(QStringLiteral("ffmpeg"), ffmpegArgs, env); // warm the page cache
    std::vector<double> ffmpeg;
    std::vector<double> ours;
    auto runFfmpeg = [&] {
        QFile::remove(ffmpegOut);
        ffmpeg.push_back(runSeconds(QStringLiteral("ffmpeg"), ffmpegArgs, env));
    };
    auto runOurs = [&] {
        QFile::remove(ourOut);
        ours.push_back(runSeconds(copy, ourArgs, env));
    };
    // Alternate which goes first, so neither always follows the other's writing.
    for (int i = 0; i < kRounds; ++i) {
        if (i % 2 == 0) {
            runFfmpeg();
            runOurs();
        } else {
            runOurs();
            runFfmpeg();
        }
    }
    // This machine's speed jumps between runs (other guests, frequency), often for several runs at a time.
    // The two runs of a round follow each other, so their ratio compares them at the same speed; the median
    // of those ratios is the figure. The fastest run of each shows the work itself.
    std::vector<double> ratios;
    for (int i = 0; i < kRounds; ++i)
        ratios.push_back(ours[i] / ffmpeg[i]);
    std::printf("                          fastest   median  (of %d runs each)\n", kRounds);
    std::printf("FFmpeg alone:             %.3f s  %.3f s\n", BenchStats::fastest(ffmpeg),
                BenchStats::median(ffmpeg));
    std::printf("chainwave-studio -input:  %.3f s  %.3f s\n", BenchStats::fastest(ours),
                BenchStats::median(ours));
    std::printf("ratio of the fastest runs: %.3f, of the medians: %.3f\n",
                BenchStats::fastest(ours) / BenchStats::fastest(ffmpeg),
                BenchStats::median(ours) / BenchStats::median(ffmpeg));
    std::printf("median ratio within a round: %.3f (target: at most 1.05)\n", BenchStats::median(ratios));
    return 0;
}
