// The re-encoding join of 2,000 short sources, watched from /proc while it runs: this program (which decodes
// the sources) and its FFmpeg encoder together stay within 32 open files and 200 MB of resident memory.

#include "PcmJoin.h"
#include "PcmJoinHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <dirent.h>
#include <thread>
#include <unistd.h>

using namespace PcmJoinHarness;

namespace {

constexpr int kSources = 2000;
constexpr int kMaxOpenFiles = 32;
constexpr qint64 kMaxResidentBytes = 200LL * 1000 * 1000;
// The test itself, the join and the reading back of its output included.
constexpr qint64 kMaxTestBytes = 250LL * 1000 * 1000;

int countEntries(const QByteArray& folder)
{
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

// A size from a /proc/PID/status file: "VmRSS:" (resident now) or "VmHWM:" (the most it has been).
qint64 statusBytes(const QByteArray& statusFile, const QByteArray& key = "VmRSS:")
{
    QFile file(QString::fromLatin1(statusFile));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

QByteArray executableOf(const QByteArray& pid)
{
    char target[4096];
    const ssize_t size = readlink(QByteArray("/proc/" + pid + "/exe").constData(), target, sizeof target);
    return size > 0 ? QByteArray(target, size) : QByteArray();
}

// The processes this one started that run another program. A child between fork and exec is this program
// itself, sharing its open files and memory; counting it again would count the program twice.
QList<int> children()
{
    static const QByteArray self = executableOf("self");
    QList<int> result;
    DIR* proc = opendir("/proc");
    if (!proc)
        return result;
    while (const dirent* entry = readdir(proc)) {
        const int pid = atoi(entry->d_name);
        if (pid <= 0)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == getpid() &&
            executableOf(QByteArray::number(pid)) != self)
            result.append(pid);
    }
    closedir(proc);
    return result;
}

struct Peak
{
    std::atomic<int> files{0};
    std::atomic<qint64> resident{0};
    std::atomic<int> processes{0};
    std::atomic<int> samples{0};
};

// Samples every few milliseconds until `stop`.
void watch(Peak* peak, const std::atomic<bool>* stop)
{
    while (!stop->load()) {
        // The listing of /proc/self/fd holds one descriptor of its own while it counts.
        int files = countEntries("/proc/self/fd") - 1;
        qint64 resident = statusBytes("/proc/self/status");
        const QList<int> pids = children();
        for (int pid : pids) {
            files += countEntries(QByteArray("/proc/") + QByteArray::number(pid) + "/fd");
            resident += statusBytes(QByteArray("/proc/") + QByteArray::number(pid) + "/status");
        }
        peak->files = std::max(peak->files.load(), files);
        peak->resident = std::max(peak->resident.load(), resident);
        peak->processes = std::max(peak->processes.load(), int(pids.size()));
        ++peak->samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

class TestPcmJoinLoad final : public QObject
{
    Q_OBJECT

private slots:
    void thousandsOfSourcesStayWithinBounds();
};

void TestPcmJoinLoad::thousandsOfSourcesStayWithinBounds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Twelve originals of four kinds and three lengths, linked under many names.
    struct Kind
    {
        const char* extension;
        QStringList options;
        const char* codec;
        int bits;
    };
    const QList<Kind> kinds{
        {"mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, "mp3", 0},
        {"ogg", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}, "vorbis", 0},
        {"wav", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, "pcm_s16le", 16},
        {"flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}, "flac", 16},
    };
    const QList<double> lengths{0.5, 1.2, 2.0};
    QStringList originals;
    QList<AudioFacts> originalFacts;
    QList<qint64> originalFrames;
    for (const Kind& kind : kinds) {
        for (double seconds : lengths) {
            const QString file = dir.filePath(
                QStringLiteral("original-%1.%2").arg(seconds).arg(QLatin1String(kind.extension)));
            make(file, QStringLiteral("sine=frequency=500:sample_rate=44100:duration=%1").arg(seconds),
                 QStringList{QStringLiteral("-ac"), QStringLiteral("2")} + kind.options);
            originals.append(file);
            // What reading the file would tell, from what the test made: reading it here would load FFmpeg's
            // libraries into this process before the join, whose own decoding is to load them.
            AudioFacts made;
            made.readable = made.hasAudio = true;
            made.codec = QLatin1String(kind.codec);
            made.sampleRate = 44100;
            made.channels = 2;
            made.durationSeconds = seconds;
            made.bitsPerSample = kind.bits;
            originalFacts.append(made);
            originalFrames.append(decodedFrames(file));
        }
    }
    QStringList sources;
    QList<AudioFacts> facts;
    qint64 expected = 0;
    for (int i = 0; i < kSources; ++i) {
        const qsizetype original = (i * 7) % originals.size();
        const QString name =
            dir.filePath(QStringLiteral("source %1.%2").arg(i).arg(QFileInfo(originals[original]).suffix()));
        QVERIFY(::link(QFile::encodeName(originals[original]).constData(),
                       QFile::encodeName(name).constData()) == 0);
        sources.append(name);
        facts.append(originalFacts[original]);
        expected += originalFrames[original];
    }

    Peak peak;
    std::atomic<bool> stop{false};
    std::thread watcher(watch, &peak, &stop);
    const QString output = dir.filePath(QStringLiteral("all.mp3"));
    const JoinRun run = join(sources, QStringLiteral("MP3"), output, {}, ffmpeg(), facts, 1700 * 1000);
    stop = true;
    watcher.join();

    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    qInfo("peak: %d open files, %.1f MB resident, %d processes (%d samples)", peak.files.load(),
          double(peak.resident.load()) / 1e6, peak.processes.load(), peak.samples.load());
    QVERIFY(peak.samples > 100);
    QVERIFY2(peak.files <= kMaxOpenFiles, qPrintable(QString::number(peak.files)));
    QVERIFY2(peak.resident <= kMaxResidentBytes, qPrintable(QString::number(peak.resident)));
    QCOMPARE(peak.processes.load(), 1); // the encoder: the sources are decoded in this process
    QCOMPARE(run.starts.size(), kSources);
    // Forty minutes of samples, counted as FFmpeg decodes them.
    const qint64 decoded = decodedFrames(output);
    QVERIFY2(std::abs(decoded - expected) <= 1152,
             qPrintable(QStringLiteral("%1 vs %2").arg(decoded).arg(expected)));
    const qint64 testPeak = statusBytes("/proc/self/status", "VmHWM:");
    qInfo("this process at most %.1f MB resident", double(testPeak) / 1e6);
    QVERIFY2(testPeak > 0 && testPeak <= kMaxTestBytes, qPrintable(QString::number(testPeak)));
}

QTEST_GUILESS_MAIN(TestPcmJoinLoad)
#include "tst_pcmjoinload.moc"
